/*
 * Ties the viewer's settings, password store and receiver link together. LoadViewerSettings reads
 * the file, then either moves a password held in the file to the store or waits for the store's
 * asynchronous read. Both paths emit settingsLoaded and connect when the address is valid.
 * Incoming messages are routed by ID into memo, LED, counter and device-table signals. Unit
 * commands are planned against the local device-table copy, may prompt for typed input or show a
 * refusal, and are sent as a unit-command message. Settings edits are saved and clear the device
 * table; the reconnect follows after changeTimer_.
 */
#include "viewer/viewer_core.h"

#include "common/clock.h"
#include "common/command_refusal_text.h"
#include "common/ip_text.h"
#include "common/unit_command_plan.h"
#include "common/viewer_message_format.h"
#include "viewer/password_store.h"
#include "common/viewer_unit_commands.h"
#include "viewer/viewer_prompts.h"

#include <QPointer>

#include <exception>

namespace portiva {

namespace {

const QColor kGreen(Qt::darkGreen);
const QColor kRed(Qt::red);
const QColor kBlack(Qt::black);

// Counters arrive as decimal text; anything else counts as 0.
int CounterValue(const QByteArray& data) {
  // " 42\n" gives 42, while "abc" or empty data give 0.
  bool ok = false;
  const int value = QString::fromUtf8(data).trimmed().toInt(&ok);
  return ok ? value : 0;
}

}  // namespace

TViewerCore::TViewerCore(const TClock& clock, TViewerPrompts& prompts, TPasswordStore& passwords, QString iniPath,
                         TClSockTimings timings, QObject* parent)
    : QObject(parent),
      clock_(clock),
      prompts_(prompts),
      passwords_(passwords),
      iniPath_(std::move(iniPath)),
      link_(clock, timings, this) {
  // Restarting the single-shot timer on every edit pushes the reconnect back, so a burst of edits
  // reconnects only once.
  changeTimer_.setSingleShot(true);
  changeTimer_.setInterval(kReconnectDelayMs);
  connect(&changeTimer_, &QTimer::timeout, this, &TViewerCore::ConnectToReceiver);
  connect(&link_, &TClSock::connected, this, [this] { SetStatus(QStringLiteral("Connected"), kGreen); });
  connect(&link_, &TClSock::disconnected, this, [this] { SetStatus(QStringLiteral("Disconnected"), kRed); });
  connect(&link_, &TClSock::recMsg, this,
          [this](const QString&, int cmdId, const QByteArray& data) { HandleMessage(cmdId, data); });
}

bool TViewerCore::LoadViewerSettings() {
  bool hadPassword = false;
  const std::optional<TViewerSettings> loaded = LoadViewerSettingsFile(iniPath_, &hadPassword);
  if (!loaded) return false;
  settings_ = *loaded;
  if (hadPassword) {
    // A file of an older version: its password moves to the store, and leaves the file only once
    // the store confirmed it (without a store the file stays its only home).
    passwordInFile_ = true;
    StorePassword();
    emit settingsLoaded(settings_);
    if (CheckAddress()) ConnectToReceiver();
    return true;
  }
  // The stored password is only known once the store answers, so settingsLoaded and the connection
  // wait for that callback.
  passwords_.Read([this](std::optional<QString> password) {
    if (password) {
      settings_.password = *password;
      // Remembering the stored value stops StorePassword from writing the same password back.
      storedPassword_ = password;
    }
    emit settingsLoaded(settings_);
    if (CheckAddress()) ConnectToReceiver();
  });
  return true;
}

bool TViewerCore::CheckAddress() {
  const bool valid = SplitIPPort(settings_.srvIpPort).valid;
  if (valid) SetStatus(QStringLiteral("IP:Port valid"), kGreen);
  else SetStatus(QStringLiteral("IP:Port invalid"), kRed);
  return valid;
}

void TViewerCore::SettingsEdited(const TViewerSettings& settings, bool addressEdit) {
  // The address is checked only when it was the field edited; an invalid address saved with
  // another edit is caught later in ConnectToReceiver.
  if (addressEdit && !SplitIPPort(settings.srvIpPort).valid) {
    SetStatus(QStringLiteral("IP:Port invalid"), kRed);
    return;
  }
  settings_ = settings;
  // passwordInFile_ keeps the password line in the file while it has not yet reached the store.
  SaveViewerSettingsFile(iniPath_, settings_, passwordInFile_);
  StorePassword();
  SetStatus(QStringLiteral("wait 3s. "), kBlack);
  changeTimer_.start();
  // The device table is emptied at once, so views show no units until the new connection sends a
  // table.
  devices_.Clear();
  emit devicesReplaced();
}

void TViewerCore::StorePassword() {
  const QString password = settings_.password.trimmed();
  // storedPassword_ starts as nullopt, so the first call always writes, even an empty password;
  // later calls write only when the trimmed password changed.
  if (storedPassword_ == password) return;
  storedPassword_ = password;
  // QPointer drops an answer that arrives after the core is gone. The password is captured so
  // PasswordWritten can tell whether it is still the one in force.
  passwords_.Write(password, [self = QPointer<TViewerCore>(this), password](bool stored) {
    if (self) self->PasswordWritten(password, stored);
  });
}

void TViewerCore::PasswordWritten(const QString& password, bool stored) {
  if (stored) {
    // The store holds the password in force: the settings file no longer needs its line.
    if (passwordInFile_ && password == settings_.password.trimmed()) {
      passwordInFile_ = false;
      SaveViewerSettingsFile(iniPath_, settings_);
    }
    return;
  }
  // The notice is shown at most once for the lifetime of the core.
  if (sessionNoticeShown_) return;
  sessionNoticeShown_ = true;
  emit notice(passwordInFile_
                  ? QStringLiteral("No secret store answered: the password stays in the settings file")
                  : QStringLiteral("No secret store answered: the password is kept for this session only"));
}

void TViewerCore::ConnectToReceiver() {
  try {
    // The link is closed first, so every reconnect starts from a closed link, even when the new
    // address turns out to be invalid.
    link_.Close();
    // An invalid address is never used (it may have been saved together with another edit).
    const TIpPort target = SplitIPPort(settings_.srvIpPort);
    if (!target.valid) {
      SetStatus(QStringLiteral("IP:Port invalid"), kRed);
      return;
    }
    // Login and password are set only when authentication is used; otherwise authentication is
    // switched off.
    link_.SetUseViewerAuth(false);
    if (settings_.useAuth) {
      link_.SetUseViewerAuth(true);
      link_.SetLogin(settings_.login.trimmed());
      link_.SetPassword(settings_.password.trimmed());
    }
    link_.RandomClientName();
    link_.SetAddress(target.address);
    link_.SetPort(quint16(target.port));
    link_.Open();
  } catch (const std::exception& e) {
    prompts_.Error(QStringLiteral("ConnectToReceiver"), QString::fromUtf8(e.what()));
  }
}

void TViewerCore::HandleMessage(int cmdId, const QByteArray& data) {
  const auto text = [&] { return QString::fromUtf8(data); };
  switch (cmdId) {
    case viewer_msg::kLogSystem:
      emit memoAppended(TViewerMemo::All, text());
      break;
    // Important, error and command logs go to their own memo and to the All memo; important and
    // error logs also light their LED.
    case viewer_msg::kLogImportant:
      emit memoAppended(TViewerMemo::Important, text());
      emit memoAppended(TViewerMemo::All, text());
      emit ledChanged(TViewerLed::Important, true);
      break;
    case viewer_msg::kLogErrors:
      emit memoAppended(TViewerMemo::Errors, text());
      emit memoAppended(TViewerMemo::All, text());
      emit ledChanged(TViewerLed::Errors, true);
      break;
    case viewer_msg::kLogCommands:
      emit memoAppended(TViewerMemo::Command, text());
      emit memoAppended(TViewerMemo::All, text());
      break;
    // Online only when the data is exactly "1".
    case viewer_msg::kMsOnline: emit ledChanged(TViewerLed::MsOnline, data == "1"); break;
    case viewer_msg::kReceivedEvents: emit counterChanged(TViewerCounter::Received, CounterValue(data)); break;
    case viewer_msg::kSentCommands: emit counterChanged(TViewerCounter::Sent, CounterValue(data)); break;
    case viewer_msg::kPendingEvents: emit counterChanged(TViewerCounter::Pending, CounterValue(data)); break;
    case viewer_msg::kDeviceTable:
      // Views are refreshed only when the table copy actually took the list.
      if (devices_.ApplyDeviceList(data) != TDeviceTableCopy::ApplyResult::Ignored) emit devicesReplaced();
      break;
    default: break;
  }
}

void TViewerCore::RequestDeviceList() { link_.Send(kRecipient, viewer_msg::kDeviceTableRequest, {}); }

bool TViewerCore::SendUnitCommand(int unit, const QString& name) {
  try {
    // nullopt means nothing is sent: a cancelled prompt, a refusal, or a plan that is not a send.
    const std::optional<QByteArray> data = CheckedCommandData(unit, name);
    if (!data) return false;
    link_.Send(kRecipient, viewer_msg::kUnitCommand, UnitCommandMessage(unit, name, *data));
    return true;
  } catch (const std::exception& e) {
    prompts_.Error(QStringLiteral("SendCMDu"), QString::fromUtf8(e.what()));
    return false;
  }
}

std::optional<QByteArray> TViewerCore::CheckedCommandData(int unit, const QString& name) {
  command::TCommandUnit row = command::CommandUnitOf(devices_.Row(unit));
  // row.unit is set from the argument, whatever the table row holds.
  row.unit = unit;
  command::TCommandInputs in;
  in.path = command::TCommandPath::Viewer;
  in.now = clock_.now();
  in.unitInUse = [this](int other) { return devices_.IsPresent(other); };
  in.accountInUse = [this](const QString& account) { return devices_.UnitWithAccount(account) >= 0; };
  command::TCommandPlan plan = command::PlanUnitCommand(row, name, in);
  // The plan asks at most once. The typed answer is planned again, and a second Ask reaches the
  // non-send return below.
  if (plan.kind == command::TCommandPlan::Kind::Ask) {
    in.typed = prompts_.Input(plan.question.title, plan.question.prompt, plan.question.preset);
    if (!in.typed) return std::nullopt;
    plan = command::PlanUnitCommand(row, name, in);
  }
  if (plan.kind == command::TCommandPlan::Kind::Refused) {
    prompts_.Warning(command::RefusalBoxText(*plan.refusal, command::TCommandPath::Viewer));
    return std::nullopt;
  }
  if (plan.kind != command::TCommandPlan::Kind::Send) return std::nullopt;  // not a command of the menus
  return plan.data;
}

void TViewerCore::SendCommandToSelection(const QString& name, const std::function<bool(int)>& isSelected,
                                         int currentUnit) {
  try {
    // With an empty table nothing is sent, not even to currentUnit.
    if (devices_.IsEmpty()) return;
    bool any = false;
    for (int unit : devices_.PresentUnits()) {
      if (!isSelected(unit)) continue;
      any = true;
      // A send that fails for one unit does not stop the others.
      SendUnitCommand(unit, name);
    }
    // When nothing is selected, the command goes to the current unit, if there is one.
    if (!any && currentUnit >= 0) SendUnitCommand(currentUnit, name);
  } catch (const std::exception& e) {
    prompts_.Error(QStringLiteral("SendCMD"), QString::fromUtf8(e.what()));
  }
}

bool TViewerCore::DeleteUnit(int unit) {
  try {
    if (devices_.IsEmpty() || unit < 0) return false;
    if (!prompts_.Confirm(command::DeleteQuestionText(unit))) return false;
    // The unit leaves the local table only after the remove command was sent; if it was not sent,
    // the row stays.
    if (!SendUnitCommand(unit, QStringLiteral("Remove Unit"))) return false;
    devices_.Remove(unit);
    emit unitRemoved(unit);
    return true;
  } catch (const std::exception& e) {
    prompts_.Error(QStringLiteral("Delete1Click"), QString::fromUtf8(e.what()));
    return false;
  }
}

}  // namespace portiva
