/*
 * The receiver's main window: a header of counters, status labels and LEDs above tabs holding four
 * log memos, the devices table and the SMS whitelist. The constructor builds the widgets and
 * attaches the core's log so that start-up lines arrive. The first show calls OnCoreStarted,
 * which, once the core has started, wires the counters and builds the devices panel with its
 * command popup and context menu. AttachStationLink, AttachWhitelist and AttachGsmModem connect
 * further subsystems. Closing asks a question before running the core's shutdown.
 */
#include "receiver/ui/main_window.h"

#include "common/clock.h"
#include "common/device_row.h"
#include "common/version_info.h"
#include "common/widgets/device_table_delegate.h"
#include "common/widgets/device_table_options.h"
#include "common/widgets/devices_panel.h"
#include "common/widgets/trans_led.h"
#include "receiver/app/core_registry_hooks.h"
#include "receiver/app/receiver_core.h"
#include "receiver/config/settings.h"
#include "receiver/gsm/gsm_modem.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/custom_commands.h"
#include "receiver/panel/receiver_status.h"
#include "receiver/panel/unit_commands.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/firmware_watch.h"
#include "receiver/registry/unit_device_source.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/station/ms_station_link.h"
#include "receiver/ui/autostart_entry.h"
#include "receiver/ui/command_popup.h"
#include "receiver/ui/firmware_notice.h"
#include "receiver/ui/log_memo.h"
#include "receiver/ui/number_label.h"
#include "receiver/ui/settings_form.h"
#include "receiver/ui/unit_command_menu.h"
#include "receiver/ui/users_form.h"
#include "receiver/ui/whitelist_panel.h"
#include "receiver/ui/widget_operator_prompts.h"
#include "receiver/ui/window_registry_hooks.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTabWidget>
#include <QVBoxLayout>

namespace portiva {

namespace {

// Yellow on gray is the blink of the important-message LED; the errors LED uses kLedRed.
const QColor kLedYellow(255, 200, 0);

// The program's icon, drawn: a shield with a signal arc.
QIcon AppIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(30, 60, 120));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(2, 2, 28, 28, 6, 6);
  p.setPen(QPen(QColor(255, 190, 0), 3));
  // Angles are in sixteenths of a degree: the arc starts at 30 degrees and spans 120, the upper
  // part of a 16-pixel circle over the dot.
  p.drawArc(8, 10, 16, 16, 30 * 16, 120 * 16);
  p.setBrush(QColor(255, 190, 0));
  p.drawEllipse(QPointF(16, 20), 2.5, 2.5);
  return QIcon(pixmap);
}

// Every header counter gets the same framed bold look, a minimum width of 60 pixels and the object
// name passed in.
TNumberLabel* Counter(QWidget* parent, const char* name) {
  auto* label = new TNumberLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setMinimumWidth(60);
  label->setFrameShape(QFrame::StyledPanel);
  label->setStyleSheet(QStringLiteral("font-weight: bold; padding: 0 4px;"));
  return label;
}

void ScrollToEnd(QPlainTextEdit& memo) { memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum()); }

}  // namespace

// clock_ binds to the passed clock or, when none is given, to ownClock_, which is created only in
// that case; this needs ownClock_ declared before clock_.
TMainWindow::TMainWindow(TReceiverCore& core, QWidget* parent, const TClock* clock)
    : QMainWindow(parent),
      core_(core),
      ownClock_(clock ? nullptr : std::make_unique<TSystemClock>()),
      clock_(clock ? *clock : *ownClock_),
      hooks_(std::make_unique<TWindowRegistryHooks>(core)),
      prompts_(std::make_unique<TWidgetOperatorPrompts>(this)) {
  // The devices table follows the unit database from the start-up load on.
  TCoreRegistryHooks* registry = &core_.registryHooks();
  TWindowRegistryHooks* hooks = hooks_.get();
  // Each registry signal carries a unit number, and that number is handed to the window hooks,
  // which keep the devices table in step with the unit database.
  connect(registry, &TCoreRegistryHooks::searchTextOutdated, this, [hooks](int unit) { hooks->RebuildUnitSearchText(unit); });
  connect(registry, &TCoreRegistryHooks::unitRowAdded, this, [hooks](int unit) { hooks->AddUnitRow(unit); });
  connect(registry, &TCoreRegistryHooks::unitRowDeleted, this, [hooks](int unit) { hooks->DeleteUnitRow(unit); });
  connect(registry, &TCoreRegistryHooks::goToUnitRequested, this, [hooks](int unit) { hooks->GoToUnit(unit); });
  setObjectName(QStringLiteral("TMainForm"));
  setWindowTitle(VersionCaption(VersionOfFile()));
  setWindowIcon(AppIcon());
  resize(1180, 720);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(BuildHeader());

  pages_ = new QTabWidget(central);
  pages_->setObjectName(QStringLiteral("xpPageControl1"));
  // The tab indexes compared with kSystemLog, kImpMsg, kErrors, kCommand, kAllDevices and
  // kSmsWhitelist follow the order of these addTab calls. Reordering the tabs means changing those
  // values too.
  memoAll_ = AddMemoPage(QStringLiteral("System Log"), "PDJXPMemo_All_msg");
  memoImp_ = AddMemoPage(QStringLiteral("Imp Msg"), "PDJXPMemo_Imp_msg");
  memoErrors_ = AddMemoPage(QStringLiteral("Errors"), "PDJXPMemo_Errors");
  memoCmd_ = AddMemoPage(QStringLiteral("Command"), "PDJXPMemo_Cmd");
  devicesPage_ = new QWidget(pages_);
  devicesLayout_ = new QVBoxLayout(devicesPage_);
  devicesLayout_->setContentsMargins(0, 0, 0, 0);
  pages_->addTab(devicesPage_, QStringLiteral("All Devices"));
  whitelistPage_ = new QWidget(pages_);
  pages_->addTab(whitelistPage_, QStringLiteral("SMS Whitelist"));
  // Stays hidden until ApplyWindowSettings shows it, which happens when the settings turn the
  // phone whitelist on.
  pages_->setTabVisible(kSmsWhitelist, false);
  pages_->setCurrentIndex(kSystemLog);
  connect(pages_, &QTabWidget::currentChanged, this, &TMainWindow::PageChanged);
  layout->addWidget(pages_, 1);
  setCentralWidget(central);
  // Before the start-up's first line.
  AttachLog(core_.log());

  firmwareNotice_ = new TFirmwareNotice(this);

  tray_ = new QSystemTrayIcon(AppIcon(), this);
  tray_->setToolTip(QStringLiteral("Vantor Portiva"));
  // Only changeEvent shows the tray icon, when the window is minimised to the tray. Activating the
  // icon hides it again and restores the window in front.
  connect(tray_, &QSystemTrayIcon::activated, this, [this] {
    tray_->hide();
    showNormal();
    raise();
    activateWindow();
  });
}

TMainWindow::~TMainWindow() = default;

QWidget* TMainWindow::BuildHeader() {
  auto* header = new QWidget(this);
  auto* grid = new QGridLayout(header);
  grid->setContentsMargins(2, 2, 2, 2);
  auto* settings = new QPushButton(QStringLiteral("Settings"), header);
  settings->setObjectName(QStringLiteral("btnSettings"));
  connect(settings, &QPushButton::clicked, this, &TMainWindow::btnSettingsClick);

  // OnCoreStarted fills the received, sent and units counters, and AttachStationLink fills the
  // pending counter.
  recMsg_ = Counter(header, "PStaticText_RecMsg");
  sendCmd_ = Counter(header, "PStaticText_SendCmd");
  pending_ = Counter(header, "PStaticText_Pend");
  unitCount_ = Counter(header, "PStaticText_Units");
  // The start time is read only once, here, so the label shows when the window was built.
  appStarted_ = new QLabel(DeviceDateTimeText(clock_.now()), header);
  appStarted_->setObjectName(QStringLiteral("PStaticText_AppStarted"));
  // These are placeholder texts until AttachStationLink and AttachGsmModem replace them with live
  // status.
  msStatus_ = new QLabel(QStringLiteral("unknown"), header);
  msStatus_->setObjectName(QStringLiteral("PStaticText_SB"));
  gsmStatus_ = new QLabel(QStringLiteral("Not connected"), header);
  gsmStatus_->setObjectName(QStringLiteral("PStaticText_ElemRec"));
  gsmStatus_->setStyleSheet(QStringLiteral("color: black;"));
  gsmOperator_ = new QLabel(header);
  gsmOperator_->setObjectName(QStringLiteral("GsmOperator"));
  gsmSignal_ = new QLabel(header);
  gsmSignal_->setObjectName(QStringLiteral("GsmSignal"));
  gsmSignal_->setFixedSize(24, 16);

  ledImportant_ = new TTransLed(header);
  ledImportant_->setObjectName(QStringLiteral("PTransLED_Imp_msg"));
  ledErrors_ = new TTransLed(header);
  ledErrors_->setObjectName(QStringLiteral("PTransLED_Errors"));
  ledMsOnline_ = new TTransLed(header);
  ledMsOnline_->setObjectName(QStringLiteral("PTransLED_MSOnline"));

  // The Settings button spans both rows in column 0. Caption and value pairs take columns 1-2,
  // 3-4, 5-6 and 7-8, the LEDs take 9-10 and 11-12, and column 13 stretches.
  int col = 0;
  grid->addWidget(settings, 0, col++, 2, 1);
  const auto pair = [&](int row, int c, const QString& caption, QWidget* w) {
    grid->addWidget(new QLabel(caption, header), row, c, Qt::AlignRight);
    grid->addWidget(w, row, c + 1);
  };
  pair(0, col, QStringLiteral("Receive Msg:"), recMsg_);
  pair(1, col, QStringLiteral("Send Cmd:"), sendCmd_);
  col += 2;
  pair(0, col, QStringLiteral("Pending to MS:"), pending_);
  pair(1, col, QStringLiteral("Units:"), unitCount_);
  col += 2;
  pair(0, col, QStringLiteral("App started:"), appStarted_);
  pair(1, col, QStringLiteral("MS Comm St:"), msStatus_);
  col += 2;
  pair(0, col, QStringLiteral("GSM Modem St:"), gsmStatus_);
  auto* gsmLine = new QHBoxLayout;
  gsmLine->addWidget(gsmOperator_);
  gsmLine->addWidget(gsmSignal_);
  gsmLine->addStretch(1);
  // The operator name and the signal picture share the value cell under the GSM status, in row 1,
  // column 8.
  grid->addLayout(gsmLine, 1, col + 1);
  col += 2;
  const auto led = [&](int row, TTransLed* w, const QString& caption) {
    grid->addWidget(w, row, col);
    grid->addWidget(new QLabel(caption, header), row, col + 1);
  };
  led(0, ledImportant_, QStringLiteral("Important message"));
  led(1, ledErrors_, QStringLiteral("Errors"));
  col += 2;
  led(0, ledMsOnline_, QStringLiteral("MS Online"));
  grid->setColumnStretch(col + 2, 1);
  return header;
}

// Each memo becomes a tab of pages_; the caller keeps the returned pointer so that log signals can
// be connected to it.
TLogMemo* TMainWindow::AddMemoPage(const QString& caption, const char* name) {
  auto* memo = new TLogMemo(pages_);
  memo->setObjectName(QString::fromLatin1(name));
  memo->setFont(QFont(QStringLiteral("Monospace"), 9));
  pages_->addTab(memo, caption);
  return memo;
}

QPlainTextEdit& TMainWindow::memo(Page page) {
  // Any page that is not one of the named memos, such as All Devices, falls back to the System Log
  // memo.
  TLogMemo* memo = page == kImpMsg ? memoImp_ : page == kErrors ? memoErrors_ : page == kCommand ? memoCmd_ : memoAll_;
  // Flushing first means the caller sees every line added before this call, not only those shown
  // so far.
  memo->Flush();
  return *memo;
}

void TMainWindow::AttachLog(TReceiverLog& log) {
  // Attaching the same log again returns early, so its lines are not connected and shown twice.
  if (log_ == &log) return;
  log_ = &log;
  connect(&log, &TReceiverLog::systemMemoLine, memoAll_, &TLogMemo::AddLine);
  connect(&log, &TReceiverLog::commandMemoLine, memoCmd_, &TLogMemo::AddLine);
  connect(&log, &TReceiverLog::importantMemoLine, memoImp_, &TLogMemo::AddLine);
  connect(&log, &TReceiverLog::errorMemoLine, memoErrors_, &TLogMemo::AddLine);
  // The LED blinks from a new line until its tab is shown.
  connect(&log, &TReceiverLog::importantNews, this, [this] {
    // The LED starts blinking only when the new line's tab is not current or the window is hidden;
    // PageChanged switches it off.
    if (pages_->currentIndex() != kImpMsg || !isVisible()) ledImportant_->StartBlinking(kLedYellow, Qt::gray);
  });
  connect(&log, &TReceiverLog::errorNews, this, [this] {
    if (pages_->currentIndex() != kErrors || !isVisible()) ledErrors_->StartBlinking(kLedRed, Qt::gray);
  });
}

void TMainWindow::OnCoreStarted() {
  // This runs from every showEvent, but started_ lets only the first call do the work, so
  // restoring the window from the tray wires nothing twice.
  if (started_) return;
  started_ = true;
  connect(&core_, &TReceiverCore::housekeepingTick, this, &TMainWindow::HousekeepingTick);
  ApplyWindowSettings();
  // Housekeeping and window settings are hooked up even after a failed start; everything below
  // needs a started core.
  if (!core_.IsStarted()) return;  // a failed start shows its log lines only

  TUnitTable& units = core_.units();
  // When the load ran without these hooks, the loaded units get their search texts now.
  if (!hooks_->SawUnits()) {
    // Only slots whose inUse equals 1 get their search text rebuilt.
    for (int unit = 0; unit < TUnitTable::size(); ++unit) {
      if (units[unit].inUse == 1) RebuildUnitSearchText(units, core_.settings(), unit);
    }
  }
  TReceiverStatus& status = core_.status();
  // counter turns a label into a slot that sets its number. The current counts are shown first, so
  // the labels are right before the first change signal.
  const auto counter = [](TNumberLabel* label) { return [label](int n) { label->SetNumber(n); }; };
  recMsg_->SetNumber(status.ReceivedEvents());
  sendCmd_->SetNumber(status.SentCommands());
  connect(&status, &TReceiverStatus::receivedEventsChanged, recMsg_, counter(recMsg_));
  connect(&status, &TReceiverStatus::sentCommandsChanged, sendCmd_, counter(sendCmd_));
  connect(&status, &TReceiverStatus::gridRepaintRequested, this, [this] {
    // The grid is repainted only while All Devices is the current tab.
    if (devicesPanel_ && pages_->currentIndex() == kAllDevices) devicesPanel_->model().RepaintSoon();
  });
  connect(&core_, &TReceiverCore::firmwareNotice, this, &TMainWindow::ShowFirmwareNotice);

  // source_ gives both the panel and the command popup their view of the unit table, and both of
  // them borrow it.
  source_ = std::make_unique<TUnitDeviceSource>(units, core_.settings(), IsBadFirmware);
  devicesPanel_ = new TDevicesPanel(*source_, clock_, TDeviceTableOptions::Receiver(), core_.dataDir(), devicesPage_);
  devicesPanel_->onError = [this](const QString& place, const std::exception* e) { ReportError(place, e); };
  devicesLayout_->addWidget(devicesPanel_);
  connect(&devicesPanel_->model(), &TDeviceTableModel::unitCountChanged, unitCount_,
          [this](int n) { unitCount_->SetNumber(n); });
  devicesPanel_->FilterTime();  // every loaded unit, first row current, count shown
  hooks_->SetPanel(devicesPanel_);

  commandPopup_ = new TCommandPopup(*source_, this);
  // A click on a command cell passes the unit and the cell's screen rectangle, and the popup uses
  // that rectangle to place itself beside the cell.
  connect(devicesPanel_, &TDevicesPanel::commandCellClicked, commandPopup_, &TCommandPopup::ShowUnitCommands);
  connect(commandPopup_, &TCommandPopup::commandsCleared, &devicesPanel_->model(), &TDeviceTableModel::Repaint);

  QList<std::pair<int, QString>> custom;
  for (const TCustomCommands::Item& item : core_.customCommands().Items()) custom.append({item.line, item.caption});
  commandMenu_ = new TUnitCommandMenu(custom, this);
  connect(commandMenu_, &TUnitCommandMenu::commandPicked, this,
          [this](const QString& name) { core_.commands().SendCMD(CommandTargets(), name); });
  connect(commandMenu_, &TUnitCommandMenu::customPicked, this, [this](int line) {
    // Custom commands and deletion act on the current unit only, and do nothing when CurrentUnit
    // answers a negative number.
    if (const int unit = devicesPanel_->CurrentUnit(); unit >= 0) core_.commands().SendCustomCMD(line, unit);
  });
  connect(commandMenu_, &TUnitCommandMenu::deletePicked, this, [this] {
    if (const int unit = devicesPanel_->CurrentUnit(); unit >= 0) core_.commands().Delete1Click(unit);
  });
  devicesPanel_->view().setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&devicesPanel_->view(), &QTableView::customContextMenuRequested, this, &TMainWindow::ShowCommandMenu);
  // A written export plays the command sound (when sounds are on).
  connect(devicesPanel_, &TDevicesPanel::exported, this, [this] {
    if (sounds_) sounds_->PlayEventSound(0);
  });
}

void TMainWindow::ShowCommandMenu(const QPoint& pos) {
  // No menu appears over an empty table. pos is in viewport coordinates and is mapped to the
  // screen for the popup.
  if (!devicesPanel_ || devicesPanel_->model().rowCount() == 0) return;
  commandMenu_->popup(devicesPanel_->view().viewport()->mapToGlobal(pos));
}

QList<int> TMainWindow::CommandTargets() const {
  QList<int> units;
  // With an empty table the list stays empty. Otherwise, selected units are collected in the order
  // of allDevices(), and when none is selected the current unit alone is the target.
  if (!devicesPanel_ || devicesPanel_->model().rowCount() == 0) return units;
  for (int unit : core_.allDevices()) {
    if (devicesPanel_->model().IsUnitSelected(unit)) units << unit;
  }
  if (units.isEmpty()) units << devicesPanel_->CurrentUnit();
  return units;
}

// The lines logged before the window was attached to the log (start-up): read back from today's
// system log file, from the last start-up line on.
void TMainWindow::AttachStationLink(TMsStationLink& link) {
  // Shows the link's status, pending count and MS Online LED at once, then follows its change
  // signals. Green and Red map to those text colours, and any other colour to black.
  const auto showStatus = [this](const QString& text, TMsStatusColour colour) {
    msStatus_->setText(text);
    const char* css = colour == TMsStatusColour::Green ? "color: green;" : colour == TMsStatusColour::Red ? "color: red;" : "color: black;";
    msStatus_->setStyleSheet(QString::fromLatin1(css));
  };
  showStatus(link.StatusText(), link.StatusColour());
  pending_->SetNumber(link.PendingCount());
  ShowMsOnline(*ledMsOnline_, link.MsOnlineBlinking());
  connect(&link, &TMsStationLink::statusChanged, this, showStatus);
  connect(&link, &TMsStationLink::msOnlineChanged, ledMsOnline_,
          [this](bool blinking) { ShowMsOnline(*ledMsOnline_, blinking); });
  connect(&link, &TMsStationLink::pendingChanged, pending_, [this](int n) { pending_->SetNumber(n); });
}

void TMainWindow::AttachWhitelist(TSmsWhitelist& whitelist) {
  // Only the first call builds the panel. Without event sounds, a silent TNoEventSounds is made
  // and kept in sounds_, so the export sound in OnCoreStarted then goes to it as well.
  if (whitelistPanel_) return;
  if (!sounds_) {
    noSounds_ = std::make_unique<TNoEventSounds>();
    sounds_ = noSounds_.get();
  }
  whitelistPanel_ = new TWhitelistPanel(whitelist, *sounds_, *prompts_, clock_, core_.dataDir(), whitelistPage_);
  // The page has no layout before this point, so the panel gets one that fills the page.
  auto* layout = new QVBoxLayout(whitelistPage_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(whitelistPanel_);
}

void TMainWindow::AttachGsmModem(TGsmModem& modem) {
  // The status text colour follows the modem: green or red, and black for any other colour.
  connect(&modem, &TGsmModem::statusChanged, this, [this](const QString& text, GsmStatusColor colour) {
    gsmStatus_->setText(text);
    gsmStatus_->setStyleSheet(colour == GsmStatusColor::Green ? QStringLiteral("color: green;")
                              : colour == GsmStatusColor::Red ? QStringLiteral("color: red;")
                                                              : QStringLiteral("color: black;"));
  });
  connect(&modem, &TGsmModem::operatorCaptionChanged, gsmOperator_, &QLabel::setText);
  connect(&modem, &TGsmModem::signalImageChanged, this, [this](int image) {
    // The 24x16 label gets a transparent pixmap. A negative image leaves it blank; any other image
    // is capped at 4 and drawn into the rectangle inset to 20x14 pixels.
    QPixmap pixmap(gsmSignal_->size());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    if (image >= 0) DrawGsmImage(painter, pixmap.rect().adjusted(2, 1, -2, -1), qMin(image, 4));
    gsmSignal_->setPixmap(pixmap);
  });
}

void TMainWindow::HousekeepingTick() {
  // Flushing first makes blockCount include the waiting lines. Only the System Log memo is
  // trimmed, and past kSystemMemoMaxLines it is emptied rather than cut down.
  memoAll_->Flush();
  if (memoAll_->blockCount() <= kSystemMemoMaxLines) return;
  memoAll_->clear();
  // " Automatically cleared ..\r\n": the line and the empty line after it.
  memoAll_->appendPlainText(QStringLiteral(" Automatically cleared .."));
  memoAll_->appendPlainText(QString());
}

void TMainWindow::PageChanged(int index) {
  // Showing a log tab scrolls it to its newest line; showing the important or errors tab stops
  // that tab's blinking LED.
  switch (index) {
    case kSystemLog: ScrollToEnd(*memoAll_); break;
    case kCommand: ScrollToEnd(*memoCmd_); break;
    case kImpMsg: ledImportant_->SetOff(); break;
    case kErrors: ledErrors_->SetOff(); break;
    default: break;
  }
}

void TMainWindow::btnSettingsClick() {
  try {
    // The form is created on the first click and then reused; its error handler, autostart command
    // and users request are wired only at creation.
    if (!settingsForm_) {
      // The data folder and the file name are joined without a separator, so dataDir is expected
      // to end with one.
      settingsForm_ = new TSettingsForm(core_.settings(), core_.dataDir() + QStringLiteral("appSettings.ini"),
                                        TSettingsForm::AvailableSerialPorts(), this);
      settingsForm_->OnError = [this](const QString& place, const std::exception* e) { ReportError(place, e); };
      settingsForm_->autoStartCommand = AutoStartCommand(QCoreApplication::applicationFilePath(), core_.dataDir());
      connect(settingsForm_, &TSettingsForm::viewerUsersRequested, this, [this] {
        // The users dialog runs modally over the settings form and works on the viewer users file
        // in the data folder.
        TUsersForm users(TViewerUsers::FileName(core_.dataDir()), settingsForm_);
        users.OnError = [this](const QString& place, const std::exception* e) { ReportError(place, e); };
        users.exec();
      });
    }
    // Only an accepted dialog applies the settings, first to the core and then to the window's
    // tabs and grid.
    if (settingsForm_->exec() != QDialog::Accepted) return;
    core_.ApplySettings();
    ApplyWindowSettings();
  } catch (const std::exception& e) {
    ReportError(QStringLiteral("btnSettingsClick"), &e);
  }
}

void TMainWindow::ApplyWindowSettings() {
  // The SMS Whitelist tab is visible exactly when UsePhoneWhitelist is set.
  pages_->setTabVisible(kSmsWhitelist, core_.settings().UsePhoneWhitelist);
  if (devicesPanel_ && pages_->currentIndex() == kAllDevices) devicesPanel_->model().Repaint();
}

void TMainWindow::ShowFirmwareNotice(const QStringList& lines) {
  // An empty list only hides an open notice; it does not bring the window forward.
  if (lines.isEmpty()) {
    firmwareNotice_->ShowLines(lines);  // closes a notice that is out of date
    return;
  }
  // ForceForeground: restore the window and bring it to the front, then the notice.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  firmwareNotice_->ShowLines(lines);
}

void TMainWindow::ReportError(const QString& place, const std::exception* error) {
  if (log_) log_->ReportError(place, error);
}

void TMainWindow::showEvent(QShowEvent* event) {
  OnCoreStarted();
  QMainWindow::showEvent(event);
}

void TMainWindow::changeEvent(QEvent* event) {
  // Minimising with SystemTray on moves the window into the tray.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && core_.settings().SystemTray &&
      QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_->show();
    // The hide is queued, so it runs after this state change has been handled rather than inside
    // it.
    QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
  }
  QMainWindow::changeEvent(event);
}

void TMainWindow::closeEvent(QCloseEvent* event) {
  // A receiver that never started closes without a question and without the shutdown steps.
  if (!core_.IsStarted()) {
    event->accept();
    return;
  }
  // Answering No ignores the close event, and the window stays open.
  if (QMessageBox::question(this, windowTitle(), QStringLiteral("Close application?"),
                            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    event->ignore();
    return;
  }
  // A failing shutdown is reported in a message box, but the window still closes and the tray icon
  // is hidden.
  try {
    core_.Shutdown();
  } catch (const std::exception& e) {
    QMessageBox::critical(this, windowTitle(), QStringLiteral("Error in proc FormClose: ") + QString::fromUtf8(e.what()));
  }
  tray_->hide();
  event->accept();
}

}  // namespace portiva
