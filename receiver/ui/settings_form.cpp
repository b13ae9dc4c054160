/*
 * Builds the modal settings dialog and moves values between the settings object, the INI file and
 * the controls. LoadSettings reads the file and then fills the check boxes, the station combos and
 * the grid model from the settings. UpdateMsControls passes the station controls to the shared
 * UpdateMsControls rule function and applies the visibility and protocol item it returns.
 * OKBtnClick checks every grid row, offering a reset for each invalid one, and only when all are
 * valid calls SaveSettings and accepts. Each check box is stored with a pointer to the bool member
 * it mirrors, so loading and saving loop over one list, and the loading_ flag keeps the
 * signal-driven updates quiet while controls are filled.
 */
#include "receiver/ui/settings_form.h"

#include "common/ip_text.h"
#include "receiver/config/ini_settings_reader.h"
#include "receiver/ui/autostart_entry.h"
#include "receiver/ui/settings_grid_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace portiva {

namespace {

// The value editor takes at most 21 characters (a device path in the GSM row).
class ValueDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Keeps the stock editor and, when it is a line edit, caps its length at the row's
  // SettingsValueMaxLength, the same limit setData applies with left().
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(SettingsValueMaxLength(index.row()));
    return editor;
  }
};

// Selects the item whose index equals the enum's integer value; a value IsValidChoice rejects, or
// one with no item in the box, leaves the current selection unchanged.
template <typename E>
void SelectChoice(QComboBox& box, E value) {
  if (IsValidChoice(value) && int(value) < box.count()) box.setCurrentIndex(int(value));
}

// Applies one visible/enabled pair to a control and its form label together, so a hidden field
// never leaves its caption behind.
void Show(QWidget& control, QLabel& label, const TMsControlVisibility& v) {
  control.setVisible(v.visible);
  control.setEnabled(v.enabled);
  label.setVisible(v.visible);
  label.setEnabled(v.enabled);
}

}  // namespace

// Builds the grid, the station group, the check boxes and the buttons, then loads the settings,
// and only afterwards switches the grid's post-check on.
TSettingsForm::TSettingsForm(TSettings& settings, QString settingsFile, QStringList serialPorts, QWidget* parent)
    : QDialog(parent), settings_(settings), settingsFile_(std::move(settingsFile)) {
  setObjectName(QStringLiteral("TSettingsForm"));
  setWindowTitle(QStringLiteral("Settings"));
  // Only OK counts as yes; Cancel or closing the box keeps the invalid value.
  askReset = [this](const QString& text) {
    return QMessageBox::question(this, QStringLiteral("Warning"), text, QMessageBox::Ok | QMessageBox::Cancel) ==
           QMessageBox::Ok;
  };

  grid_ = new TSettingsGridModel(settings_, this);
  // Errors thrown while the grid checks an edited value leave through the dialog's own OnError
  // hook.
  grid_->onError = [this](const QString& place, const std::exception* e) { Report(place, e); };
  gridView_ = new QTableView(this);
  gridView_->setObjectName(QStringLiteral("xpDbGrdGrdSettings"));
  gridView_->setModel(grid_);
  gridView_->setItemDelegate(new ValueDelegate(gridView_));
  gridView_->resizeColumnToContents(TSettingsGridModel::kKey);  // every caption whole
  gridView_->setColumnWidth(TSettingsGridModel::kValue, 138);
  gridView_->verticalHeader()->setDefaultSectionSize(20);
  gridView_->verticalHeader()->hide();
  gridView_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Any trigger, a typed key included, opens the editor, so typing on a row starts editing it.
  gridView_->setEditTriggers(QAbstractItemView::AllEditTriggers);
  gridView_->setMinimumWidth(400);
  // The filter sees Return/Enter before the view handles it; see eventFilter.
  gridView_->installEventFilter(this);

  // The monitoring-station group.
  cbMsCommType_ = new QComboBox(this);
  // Item order is enum order: SelectChoice and SaveSettings convert between index and enum value
  // directly.
  cbMsCommType_->addItems({QStringLiteral("None"), QStringLiteral("COM"), QStringLiteral("IP")});
  cbMsProtocol_ = new QComboBox(this);
  cbMsProtocol_->addItems({QStringLiteral("AdemcoCID"), QStringLiteral("SIA-IP (2013)")});
  // Its enabled state is set afterwards by UpdateMsControls from the rule function's result.
  cbMsProtocol_->setEnabled(false);
  // Editable: a port may also be named by its device path (/dev/ttyUSB0, /dev/serial/by-id/...),
  // or be unplugged right now; the name the operator chose is what is kept.
  cbMsComPort_ = new QComboBox(this);
  cbMsComPort_->setEditable(true);
  // NoInsert keeps typed names out of the item list; the typed text is still read through
  // currentText.
  cbMsComPort_->setInsertPolicy(QComboBox::NoInsert);
  // Sorted here as well, so a fixed list passed by a caller shows in the same order as
  // AvailableSerialPorts returns.
  serialPorts.sort();
  cbMsComPort_->addItems(serialPorts);
  // Initial text only; LoadSettings overwrites it from the settings as address:port.
  editMsIpAddr_ = new QLineEdit(QStringLiteral("127.0.0.1:3369"), this);
  cbMsSiaIpToken_ = new QComboBox(this);
  cbMsSiaIpToken_->addItem(QStringLiteral("ADM-CID"));
  lblProtocol_ = new QLabel(QStringLiteral("Protocol:"), this);
  lblComPort_ = new QLabel(QStringLiteral("Com port:"), this);
  lblIpAddr_ = new QLabel(QStringLiteral("IP Address and Port:"), this);
  lblToken_ = new QLabel(QStringLiteral("SIA-IP Token:"), this);
  auto* msGroup = new QGroupBox(QStringLiteral("MS Communication Settings"), this);
  auto* msForm = new QFormLayout(msGroup);
  msForm->addRow(QStringLiteral("Communication type:"), cbMsCommType_);
  msForm->addRow(lblProtocol_, cbMsProtocol_);
  msForm->addRow(lblComPort_, cbMsComPort_);
  msForm->addRow(lblIpAddr_, editMsIpAddr_);
  msForm->addRow(lblToken_, cbMsSiaIpToken_);
  // Any change in the station controls recomputes their state; while LoadSettings runs, loading_
  // turns these calls into no-ops.
  for (QComboBox* box : {cbMsCommType_, cbMsProtocol_, cbMsSiaIpToken_}) {
    connect(box, &QComboBox::currentIndexChanged, this, [this] { UpdateMsControls(); });
  }
  // The port and address fields signal on text, since typing a port name changes no index.
  connect(cbMsComPort_, &QComboBox::currentTextChanged, this, [this] { UpdateMsControls(); });
  connect(editMsIpAddr_, &QLineEdit::textChanged, this, [this] { UpdateMsControls(); });

  auto* checks = new QGroupBox(this);
  auto* checksLayout = new QVBoxLayout(checks);
  // Each AddCheckBox call records the box with the bool member it mirrors; the record order is the
  // layout order and the load and save order.
  QCheckBox* autoStart = AddCheckBox("chk_AutoStartUp", "Start Portiva when I log in", &TSettings::AutoStartUp);
  // clicked comes only from the operator, not from setChecked in LoadSettings, so loading never
  // adds or removes the autostart entry.
  connect(autoStart, &QCheckBox::clicked, this, &TSettingsForm::AutoStartClick);
  AddCheckBox("chk_SysTray", "Minimize to System Tray", &TSettings::SystemTray);
  AddCheckBox("chk_PlaySounds", "Play Sounds", &TSettings::PlaySounds);
  AddCheckBox("chk_useDST", "Use Time Correction for Daylight Saving Time", &TSettings::DaylightSavingTime);
  AddCheckBox("chk_FullLog", "Full Log", &TSettings::FullLog);
  AddCheckBox("chk_ViewerAuth", "Viewer Authentication", &TSettings::UseViewerAuth);
  AddCheckBox("chk_webApiAuth", "webApi Authentication", &TSettings::UseWebApiAuth);
  AddCheckBox("chk_Whitelist", "SMS Whitelist Enabled", &TSettings::UsePhoneWhitelist);
  AddCheckBox("chk_GsmMFailure", "Detect GSM Modem Connection Failure", &TSettings::GSMmodemFailDetection);
  AddCheckBox("chk_GsmNet", "Detect GSM Network Failure", &TSettings::GSMnetworkFailDetection);
  for (auto& [box, setting] : checkBoxes_) checksLayout->addWidget(box);
  auto* viewerUsers = new QPushButton(QStringLiteral("Viewer Users"), this);
  viewerUsers->setObjectName(QStringLiteral("btn1"));
  connect(viewerUsers, &QPushButton::clicked, this, &TSettingsForm::viewerUsersRequested);
  checksLayout->addWidget(viewerUsers, 0, Qt::AlignLeft);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
  save->setObjectName(QStringLiteral("OKBtn"));
  save->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  // Save is not wired to the button box's accepted signal; OKBtnClick decides whether to accept
  // after checking the rows.
  connect(save, &QPushButton::clicked, this, &TSettingsForm::OKBtnClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* right = new QVBoxLayout;
  right->addWidget(msGroup);
  right->addWidget(checks);
  right->addStretch(1);
  auto* body = new QHBoxLayout;
  body->addWidget(gridView_, 1);
  body->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addWidget(buttons);
  resize(860, 560);

  // Loaded with loading_ set, then UpdateMsControls runs once over the loaded state; post-check
  // comes on last so loaded values are not checked as edits.
  LoadSettings();
  UpdateMsControls();
  grid_->SetPostCheck(true);
}

// Uses the port names Qt reports, not their device paths, sorted for display.
QStringList TSettingsForm::AvailableSerialPorts() {
  QStringList names;
  for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) names << port.portName();
  names.sort();
  return names;
}

// The member pointer lets LoadSettings and SaveSettings copy every box in one loop.
QCheckBox* TSettingsForm::AddCheckBox(const char* name, const char* caption, bool TSettings::*setting) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), this);
  box->setObjectName(QString::fromLatin1(name));
  checkBoxes_.emplace_back(box, setting);
  return box;
}

// Linear search by object name; an unknown name throws rather than returning a reference to
// nothing.
QCheckBox& TSettingsForm::checkBox(const QString& objectName) {
  for (auto& [box, setting] : checkBoxes_) {
    if (box->objectName() == objectName) return *box;
  }
  throw std::runtime_error("no check box " + objectName.toStdString());
}

// With no OnError hook set the error is dropped.
void TSettingsForm::Report(const QString& place, const std::exception* error) {
  if (OnError) OnError(place, error);
}

// Runs from the constructor and again on every showing, reading the file each time before the
// controls are filled.
void TSettingsForm::LoadSettings() {
  loading_ = true;
  TIniSettingsReader reader(settingsFile_);
  reader.OnError = [this](TBaseSettingsReader&, const QString& place, const std::exception* e) { Report(place, e); };
  reader.ReadSettings();
  for (auto& [box, setting] : checkBoxes_) box->setChecked(settings_.*setting);
  SelectChoice(*cbMsCommType_, settings_.MsConnectionType);
  SelectChoice(*cbMsProtocol_, settings_.MsProtocol);
  // Runs before the token is selected, so a hand-set SIA_DCS already has its extra item to select.
  ShowTokenInForce();
  SelectChoice(*cbMsSiaIpToken_, settings_.MsSiaIpToken);
  // An empty stored port keeps whatever text the combo already shows.
  if (!settings_.MsComPort.isEmpty()) cbMsComPort_->setCurrentText(settings_.MsComPort);
  // Shown as address:port, the form SplitIPPort parses on save.
  editMsIpAddr_->setText(QStringLiteral("%1:%2").arg(settings_.MsIpAddress).arg(settings_.MsPort));
  // The grid refills itself with its post-check suspended, so every row starts valid.
  grid_->LoadFrom(settings_);
  loading_ = false;
}

// The box offers ADM-CID only. A token set by hand in the file (SIA_DCS) gets an item of its own
// while it is in force, so that neither opening the dialog nor a save changes it.
void TSettingsForm::ShowTokenInForce() {
  // The count checks keep repeated calls from adding the extra item twice or removing ADM-CID;
  // once the setting is no longer SIA_DCS, item 1 is dropped and ADM-CID stands alone.
  const bool handSet = settings_.MsSiaIpToken == TMsSiaIpTokenEnum::SIA_DCS;
  if (handSet && cbMsSiaIpToken_->count() == 1) cbMsSiaIpToken_->addItem(QStringLiteral("SIA-DCS"));
  if (!handSet && cbMsSiaIpToken_->count() > 1) cbMsSiaIpToken_->removeItem(1);
}

void TSettingsForm::UpdateMsControls() {
  // Skipped while LoadSettings fills the controls, whose signals would otherwise run it over
  // half-loaded values.
  if (loading_) return;
  // The port name is trimmed, the address goes as typed, and the combo indexes are raw, -1 when
  // nothing is selected.
  const TMsControlsInput input{cbMsCommType_->currentIndex(), cbMsProtocol_->currentIndex(),
                               cbMsComPort_->currentText().trimmed(), editMsIpAddr_->text(),
                               cbMsSiaIpToken_->currentIndex()};
  // The rule function takes the previous state and returns the new one, including the protocol
  // item to select.
  msState_ = portiva::UpdateMsControls(input, msState_, settings_);
  // The forced protocol change is made with signals blocked, so it does not re-enter
  // UpdateMsControls through currentIndexChanged.
  if (cbMsProtocol_->currentIndex() != msState_.protocolItem) {
    const QSignalBlocker block(cbMsProtocol_);
    cbMsProtocol_->setCurrentIndex(msState_.protocolItem);
  }
  Show(*cbMsProtocol_, *lblProtocol_, msState_.protocol);
  Show(*cbMsComPort_, *lblComPort_, msState_.comPort);
  Show(*editMsIpAddr_, *lblIpAddr_, msState_.address);
  Show(*cbMsSiaIpToken_, *lblToken_, msState_.token);
}

void TSettingsForm::OKBtnClick() {
  // The operator's row, where the cursor returns only when every row is valid.
  const int current = gridView_->currentIndex().row();
  int lastInvalid = -1;
  // Every row is checked, not just the first bad one, so each invalid row gets its own question;
  // any invalid row stops the save even if its reset was accepted, so Save must be pressed again.
  for (int id = 0; id < kSettingsRowCount; ++id) {
    const TRowCheck check = CheckValue(id, grid_->Value(id), settings_);
    if (check.valid) continue;
    lastInvalid = id;
    const QString fallback = QString::fromUtf8(SettingsRows()[size_t(id)].fallback);
    const QString text = QStringLiteral("The \"") + QString::fromUtf8(SettingsRows()[size_t(id)].caption) +
                         QStringLiteral("\" value is not valid. Reset to default value [") + fallback +
                         QStringLiteral("]?");
    // Accepting replaces the row's value with its fallback text; without an askReset function the
    // row stays as it is.
    if (askReset && askReset(text)) grid_->SetValue(id, fallback);
  }
  // The cursor ends on the last invalid row, else back on the row it was on.
  const int row = lastInvalid >= 0 ? lastInvalid : current;
  if (row >= 0) gridView_->setCurrentIndex(grid_->index(row, TSettingsGridModel::kValue));
  if (lastInvalid >= 0) return;
  SaveSettings();
  accept();
}

void TSettingsForm::SaveSettings() {
  // Copies every box into its bool member, mirroring LoadSettings' loop.
  for (auto& [box, setting] : checkBoxes_) settings_.*setting = box->isChecked();
  // qMax maps an empty selection (-1) to item 0.
  settings_.MsConnectionType = TMsCommunicationTypeEnum(qMax(0, cbMsCommType_->currentIndex()));
  settings_.MsProtocol = TMsProtcolEnum(qMax(0, cbMsProtocol_->currentIndex()));
  settings_.MsSiaIpToken = TMsSiaIpTokenEnum(qMax(0, cbMsSiaIpToken_->currentIndex()));
  settings_.MsComPort = cbMsComPort_->currentText().trimmed();  // empty when none is listed or typed
  // An address SplitIPPort rejects leaves the stored address and port as they were, while
  // everything else is still saved.
  if (const TIpPort ip = SplitIPPort(editMsIpAddr_->text()); ip.valid) {
    settings_.MsIpAddress = ip.address;
    settings_.MsPort = ip.port;
  }
  // A write failure is reported, not thrown, and OKBtnClick still accepts the dialog afterwards.
  try {
    TIniSettingsReader(settingsFile_).WriteSettings(settings_);
  } catch (const std::exception& e) {
    Report(QStringLiteral("SaveSettings"), &e);
  }
}

// Adds or removes the autostart entry as soon as the box is clicked, not on Save, so Cancel does
// not undo it; an empty autoStartDir means DefaultAutoStartDir().
void TSettingsForm::AutoStartClick(bool checked) {
  try {
    if (checked) {
      AddToAutoStart(autoStartDir.isEmpty() ? DefaultAutoStartDir() : autoStartDir, QStringLiteral("Vantor Portiva"),
                     autoStartCommand);
    } else {
      RemoveFromAutoStart(autoStartDir.isEmpty() ? DefaultAutoStartDir() : autoStartDir, QStringLiteral("Vantor Portiva"));
    }
  } catch (const std::exception& e) {
    Report(QStringLiteral("chk_AutoStartUpClick"), &e);
  }
}

// Every showing reloads the controls from the settings, so a reopened dialog drops edits left by a
// cancelled one.
void TSettingsForm::showEvent(QShowEvent* event) {
  LoadSettings();
  UpdateMsControls();
  QDialog::showEvent(event);
}

// Enter moves to the next row (the editor has stored its value by then).
bool TSettingsForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == gridView_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter)) {
      // Clamped at the last row, where Enter stays put; with no current row (-1) Enter goes to row
      // 0.
      const int next = qMin(gridView_->currentIndex().row() + 1, kSettingsRowCount - 1);
      gridView_->setCurrentIndex(grid_->index(next, TSettingsGridModel::kValue));
      // Consumed, so the view does not also handle the key.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace portiva
