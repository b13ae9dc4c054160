/*
 * Builds the viewer window around a TViewerCore, which does the link and command work. The core's
 * signals drive the widgets: memo text, LEDs, counters, status colour, settings controls and the
 * devices table. Edits and menu actions go back to the core as calls. Every settings edit rebuilds
 * a complete TViewerSettings from all four controls. The controls are filled only when
 * LoadViewerSettings is called after construction, through the settingsLoaded connection made
 * here. A repeating timer empties the All memo once it grows past kClearAboveLines lines.
 */
#include "viewer/viewer_window.h"

#include "common/clock.h"
#include "common/date_text.h"
#include "common/widgets/devices_panel.h"
#include "common/widgets/log_tab.h"
#include "common/widgets/trans_led.h"
#include "common/viewer_unit_commands.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace portiva {

namespace {

constexpr int kLoginMaxChars = 10;
// These values must match the order of the addTab calls in the constructor: four memos, then
// Settings, then All Devices. The currentChanged handler compares the tab index against them.
enum Tab { kTabAll = 0, kTabImportant, kTabErrors, kTabCommand, kTabSettings, kTabDevices };

// A counter label starts at "0" and is at least 50 pixels wide.
QLabel* Counter(QWidget* parent, const char* name) {
  auto* label = new QLabel(QStringLiteral("0"), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setMinimumWidth(50);
  return label;
}

}  // namespace

TForm1::TForm1(const TClock& clock, TPasswordStore& passwords, const QString& programDir, const QString& iniPath,
               TClSockTimings timings, QWidget* parent)
    : QMainWindow(parent), clock_(clock) {
  setObjectName(QStringLiteral("TForm1"));
  setWindowTitle(QStringLiteral("Kestrix Vantor Viewer (v3.06.00)"));
  resize(1280, 720);
  // The core is created first because the devices panel is built over core_->devices(). prompts_
  // is a member, so it already exists when passed here.
  core_ = new TViewerCore(clock, prompts_, passwords, iniPath, timings, this);

  tabs_ = new QTabWidget(this);
  // Index i of memos_ equals the TViewerMemo value (All, Important, Errors, Command). AppendMemo
  // and ClearAllMsgIfLong rely on this through memos_[int(memo)].
  const char* memoNames[] = {"PDJXPMemo_All_msg", "PDJXPMemo_Imp_msg", "PDJXPMemo_Errors", "PDJXPMemo_Cmd"};
  const char* memoTabs[] = {"   All Msg   ", "   Imp Msg   ", "   Errors   ", "Command"};
  for (int i = 0; i < 4; ++i) {
    memos_[i] = new QPlainTextEdit(this);
    memos_[i]->setObjectName(QString::fromLatin1(memoNames[i]));
    SetUpLogTab(*memos_[i]);
    tabs_->addTab(memos_[i], QString::fromLatin1(memoTabs[i]));
  }
  tabs_->addTab(BuildSettingsTab(), QStringLiteral("Settings"));
  // devices_ must exist before BuildCommandMenu, which attaches the menu to devices_->view().
  devices_ = new TDevicesPanel(core_->devices(), clock, TDeviceTableOptions::Viewer(), programDir, this);
  tabs_->addTab(devices_, QStringLiteral("All Devices"));
  tabs_->setCurrentIndex(kTabAll);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(BuildHeader());
  layout->addWidget(tabs_, 1);
  setCentralWidget(central);
  BuildCommandMenu();

  // Showing a tab reads its messages: its LED goes off.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    // Only the Important and Errors tabs switch an LED off. The MS Online LED follows the receiver
    // alone.
    if (index == kTabImportant) SetLed(TViewerLed::Important, false);
    if (index == kTabErrors) SetLed(TViewerLed::Errors, false);
  });
  connect(core_, &TViewerCore::memoAppended, this, &TForm1::AppendMemo);
  connect(core_, &TViewerCore::ledChanged, this, &TForm1::SetLed);
  connect(core_, &TViewerCore::counterChanged, this, [this](TViewerCounter counter, int value) {
    // Any counter other than Received and Sent goes to the Pending label.
    QLabel* label = counter == TViewerCounter::Received ? recMsg_ : counter == TViewerCounter::Sent ? sendCmd_ : pending_;
    label->setNum(value);
  });
  connect(core_, &TViewerCore::linkStatusChanged, this, [this](const QString& text, const QColor& colour) {
    status_->setText(text);
    // colour.name() gives "#rrggbb", for example "#ff0000" for red.
    status_->setStyleSheet(QStringLiteral("color: %1; font-weight: bold").arg(colour.name()));
  });
  connect(core_, &TViewerCore::settingsLoaded, this, &TForm1::FillSettings);
  connect(core_, &TViewerCore::devicesReplaced, this, &TForm1::DevicesReplaced);
  connect(core_, &TViewerCore::unitRemoved, this, [this](int unit) { devices_->model().DeleteUnitRow(unit); });
  connect(core_, &TViewerCore::notice, this, [this](const QString& text) { statusBar()->showMessage(text); });
  // The Refresh button is found by its caption, including the leading space. If no button carries
  // that text, Refresh is not wired to the core.
  for (QPushButton* button : devices_->findChildren<QPushButton*>()) {
    if (button->text() == QLatin1String(" Refresh"))
      connect(button, &QPushButton::clicked, core_, &TViewerCore::RequestDeviceList);
  }

  // The timer repeats every kClearMs (5 minutes) for the window's lifetime.
  clearTimer_.setInterval(kClearMs);
  connect(&clearTimer_, &QTimer::timeout, this, &TForm1::ClearAllMsgIfLong);
  clearTimer_.start();
}

QWidget* TForm1::BuildHeader() {
  auto* header = new QWidget(this);
  auto* grid = new QHBoxLayout(header);
  grid->setContentsMargins(0, 0, 0, 0);
  recMsg_ = Counter(header, "PStaticText_RecMsg");
  sendCmd_ = Counter(header, "PStaticText_SendCmd");
  pending_ = Counter(header, "PStaticText_Pend");
  // Shows the clock's time when the window is built, not when it is first shown.
  auto* started = new QLabel(DateTimeText(clock_.now()), header);
  started->setObjectName(QStringLiteral("PStaticText_AppStarted"));
  status_ = new QLabel(QStringLiteral("unknown"), header);
  status_->setObjectName(QStringLiteral("PStaticText_SB"));
  status_->setStyleSheet(QStringLiteral("color: #000000; font-weight: bold"));
  status_->setMinimumWidth(110);
  impLed_ = new TTransLed(header);
  impLed_->setObjectName(QStringLiteral("PTransLED_Imp_msg"));
  errorsLed_ = new TTransLed(header);
  errorsLed_->setObjectName(QStringLiteral("PTransLED_Errors"));
  msOnlineLed_ = new TTransLed(header);
  msOnlineLed_->setObjectName(QStringLiteral("PTransLED_MSOnline"));

  const auto add = [&](const char* caption, QWidget* value) {
    grid->addWidget(new QLabel(QString::fromLatin1(caption), header));
    grid->addWidget(value);
    grid->addSpacing(12);
  };
  add("Receive Msg:", recMsg_);
  add("Send Cmd:", sendCmd_);
  add("Pending to MS:", pending_);
  add("App started:", started);
  add("Vantor Comm St:", status_);
  grid->addStretch(1);
  grid->addWidget(impLed_);
  // Each LED is added before an empty widget that carries its caption, so the LED appears to the
  // left of its text.
  add("Important message", new QWidget(header));
  grid->addWidget(errorsLed_);
  add("Errors", new QWidget(header));
  grid->addWidget(msOnlineLed_);
  add("MS Online", new QWidget(header));
  return header;
}

QWidget* TForm1::BuildSettingsTab() {
  auto* page = new QWidget(this);
  auto* form = new QFormLayout(page);
  // The controls show the TViewerSettings defaults until settingsLoaded replaces them. Login and
  // password start disabled to match the default useAuth of false.
  const TViewerSettings defaults;
  srvIpPort_ = new QLineEdit(defaults.srvIpPort, page);
  srvIpPort_->setObjectName(QStringLiteral("PDJXPEdit_SrvIPPort"));
  srvIpPort_->setToolTip(QStringLiteral("eg. 192.168.1.100:40444"));
  useAuth_ = new QCheckBox(QStringLiteral("Use Authentication"), page);
  useAuth_->setObjectName(QStringLiteral("chk1"));
  login_ = new QLineEdit(defaults.login, page);
  login_->setObjectName(QStringLiteral("EditLogin"));
  login_->setMaxLength(kLoginMaxChars);
  password_ = new QLineEdit(defaults.password, page);
  password_->setObjectName(QStringLiteral("EditPassw"));
  password_->setMaxLength(kLoginMaxChars);
  login_->setEnabled(false);
  password_->setEnabled(false);
  form->addRow(QStringLiteral("Vantor Server IP:Port"), srvIpPort_);
  form->addRow(useAuth_);
  form->addRow(QStringLiteral("Login:"), login_);
  form->addRow(QStringLiteral("Password:"), password_);

  // Only address edits pass true, so the core can refuse an invalid address with a message instead
  // of saving it. textChanged also fires on setText, which is why FillSettings blocks signals.
  connect(srvIpPort_, &QLineEdit::textChanged, this, [this] { SettingsEdited(true); });
  connect(login_, &QLineEdit::textChanged, this, [this] { SettingsEdited(false); });
  connect(password_, &QLineEdit::textChanged, this, [this] { SettingsEdited(false); });
  // clicked fires only for operator clicks, not for setChecked, so filling the controls does not
  // reach this handler.
  connect(useAuth_, &QCheckBox::clicked, this, [this](bool checked) {
    login_->setEnabled(checked);
    password_->setEnabled(checked);
    SettingsEdited(false);
  });
  return page;
}

void TForm1::BuildCommandMenu() {
  commandMenu_ = new QMenu(this);
  QMenu* arm = commandMenu_->addMenu(QStringLiteral("Arm"));
  QMenu* disarm = commandMenu_->addMenu(QStringLiteral("Disarm"));
  QMenu* bypass = commandMenu_->addMenu(QStringLiteral("Bypass"));
  for (const TViewerMenuCommand& c : ViewerMenuCommands()) {
    // A command goes to a submenu by its name's prefix: DoClose to Arm, DoOpen to Disarm, DoBypass
    // to Bypass. Any other command goes to the top level.
    QMenu* menu = c.name.startsWith(QLatin1String("DoClose"))    ? arm
                  : c.name.startsWith(QLatin1String("DoOpen"))   ? disarm
                  : c.name.startsWith(QLatin1String("DoBypass")) ? bypass
                                                                 : commandMenu_;
    if (c.name == QLatin1String("Remove Unit")) commandMenu_->addSeparator();
    QAction* action = menu->addAction(c.caption);
    action->setObjectName(c.name);
    // "Get Security Status" keeps its action, but the action is hidden from the menu.
    if (c.name == QLatin1String("Get Security Status")) action->setVisible(false);
    // Only "Remove Unit" goes to DeleteCurrent. Every other command captures its name by value and
    // sends it to the selection.
    if (c.name == QLatin1String("Remove Unit")) connect(action, &QAction::triggered, this, &TForm1::DeleteCurrent);
    else connect(action, &QAction::triggered, this, [this, name = c.name] { SendToSelection(name); });
  }
  QTableView& view = devices_->view();
  view.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&view, &QTableView::customContextMenuRequested, this,
          [this, &view](const QPoint& pos) { commandMenu_->popup(view.viewport()->mapToGlobal(pos)); });
}

void TForm1::LoadViewerSettings() { core_->LoadViewerSettings(); }

void TForm1::FillSettings(const TViewerSettings& s) {
  // The blockers stay in force until the end of the function. Without them, each setText would
  // save the settings and schedule a reconnect while they are being loaded.
  const QSignalBlocker b1(srvIpPort_), b2(useAuth_), b3(login_), b4(password_);
  srvIpPort_->setText(s.srvIpPort);
  useAuth_->setChecked(s.useAuth);
  login_->setText(s.login);
  password_->setText(s.password);
  login_->setEnabled(s.useAuth);
  password_->setEnabled(s.useAuth);
}

void TForm1::SettingsEdited(bool addressEdit) {
  TViewerSettings s;
  s.srvIpPort = srvIpPort_->text();
  s.useAuth = useAuth_->isChecked();
  s.login = login_->text();
  s.password = password_->text();
  core_->SettingsEdited(s, addressEdit);
}

// "a\r\nb\r\n" becomes "a\nb": CR LF is turned into LF and trailing line ends are dropped before
// the text reaches the tab.
void TForm1::AppendMemo(TViewerMemo memo, const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  while (lines.endsWith(QLatin1Char('\n'))) lines.chop(1);
  AppendToLogTab(*memos_[int(memo)], lines);
}

void TForm1::SetLed(TViewerLed led, bool on) {
  if (led == TViewerLed::MsOnline) {
    ShowMsOnline(*msOnlineLed_, on);
    return;
  }
  TTransLed* target = led == TViewerLed::Important ? impLed_ : errorsLed_;
  // Important lights steady yellow and Errors steady red; false switches either one off.
  if (on) target->SetSteady(led == TViewerLed::Important ? QColor(Qt::yellow) : QColor(Qt::red));
  else target->SetOff();
}

// Keeps the same unit current when the table is replaced. The current unit is remembered before
// the filter is cleared, then its row is selected again. If the table had no rows before, row 0 is
// selected instead. When the unit's row is negative or past the end, the bounds check skips the
// selection.
void TForm1::DevicesReplaced() {
  TDeviceTableModel& model = devices_->model();
  const bool wasEmpty = model.rowCount() == 0;
  const int bookmark = devices_->CurrentUnit();
  model.ApplyFilter(QString());  // a device list always shows every unit
  QTableView& view = devices_->view();
  const int row = wasEmpty ? 0 : model.RowOfUnit(bookmark);
  if (row >= 0 && row < model.rowCount()) view.setCurrentIndex(model.index(row, 0));
}

void TForm1::SendToSelection(const QString& name) {
  const TDeviceTableModel& model = devices_->model();
  // The predicate borrows the model by reference, so it is valid only during this call.
  core_->SendCommandToSelection(name, [&model](int unit) { return model.IsUnitSelected(unit); },
                                devices_->CurrentUnit());
}

void TForm1::DeleteCurrent() { core_->DeleteUnit(devices_->CurrentUnit()); }

// blockCount counts paragraphs, that is lines. At 1001 lines the memo is emptied and left with one
// note line. The other three memos are never cleared here.
void TForm1::ClearAllMsgIfLong() {
  QPlainTextEdit* all = memos_[int(TViewerMemo::All)];
  if (all->document()->blockCount() <= kClearAboveLines) return;
  all->clear();
  all->appendPlainText(QStringLiteral(" Automatically cleared .."));
}

}  // namespace portiva
