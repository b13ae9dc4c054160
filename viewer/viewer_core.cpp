#include "viewer/viewer_core.h"

#include "common/clock.h"
#include "common/ip_text.h"
#include "viewer/password_store.h"
#include "viewer/unit_command_data.h"
#include "viewer/viewer_prompts.h"

#include <QRegularExpression>

#include <exception>

namespace portiva {

namespace {

constexpr int kChannelSms = 3;
constexpr int kImeiLength = 15;

QString Hex4(int unit) { return QStringLiteral("%1").arg(unit, 4, 16, QLatin1Char('0')).toUpper(); }

const QColor kGreen(Qt::darkGreen);
const QColor kRed(Qt::red);
const QColor kBlack(Qt::black);

// Counters arrive as decimal text; anything else counts as 0.
int CounterValue(const QByteArray& data) {
  bool ok = false;
  const int value = QString::fromUtf8(data).trimmed().toInt(&ok);
  return ok ? value : 0;
}

QString UnknownStatusText(int unit) {
  return QStringLiteral("Unit %1 is with unknown Config Status.\r\nPlease run command \"Refresh Lock Status\" before "
                        "trying to lock/unlock device.")
      .arg(Hex4(unit));
}

}  // namespace

TViewerCore::TViewerCore(const Clock& clock, TViewerPrompts& prompts, TPasswordStore& passwords, QString iniPath,
                         TClSockTimings timings, QObject* parent)
    : QObject(parent),
      clock_(clock),
      prompts_(prompts),
      passwords_(passwords),
      iniPath_(std::move(iniPath)),
      link_(clock, timings, this) {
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
    // A file of an older version: its password moves to the store and leaves the file.
    StorePassword();
    SaveViewerSettingsFile(iniPath_, settings_);
    emit settingsLoaded(settings_);
    if (CheckAddress()) ConnectToReceiver();
    return true;
  }
  passwords_.Read([this](std::optional<QString> password) {
    if (password) {
      settings_.password = *password;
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
  if (addressEdit && !SplitIPPort(settings.srvIpPort).valid) {
    SetStatus(QStringLiteral("IP:Port invalid"), kRed);
    return;
  }
  settings_ = settings;
  SaveViewerSettingsFile(iniPath_, settings_);
  StorePassword();
  SetStatus(QStringLiteral("wait 3s. "), kBlack);
  changeTimer_.start();
  devices_.Clear();
  emit devicesReplaced();
}

void TViewerCore::StorePassword() {
  const QString password = settings_.password.trimmed();
  if (storedPassword_ == password) return;
  storedPassword_ = password;
  passwords_.Write(password, [this](bool stored) {
    if (stored || sessionNoticeShown_) return;
    sessionNoticeShown_ = true;
    emit notice(QStringLiteral("No secret store answered: the password is kept for this session only"));
  });
}

void TViewerCore::ConnectToReceiver() {
  try {
    link_.Close();
    // An invalid address is never used (it may have been saved together with another edit).
    const IpPort target = SplitIPPort(settings_.srvIpPort);
    if (!target.valid) {
      SetStatus(QStringLiteral("IP:Port invalid"), kRed);
      return;
    }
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
    case 10:
      emit memoAppended(TViewerMemo::All, text());
      break;
    case 11:
      emit memoAppended(TViewerMemo::Important, text());
      emit memoAppended(TViewerMemo::All, text());
      emit ledChanged(TViewerLed::Important, true);
      break;
    case 12:
      emit memoAppended(TViewerMemo::Errors, text());
      emit memoAppended(TViewerMemo::All, text());
      emit ledChanged(TViewerLed::Errors, true);
      break;
    case 13:
      emit memoAppended(TViewerMemo::Command, text());
      emit memoAppended(TViewerMemo::All, text());
      break;
    case 61: emit ledChanged(TViewerLed::MsOnline, data == "1"); break;
    case 62: emit counterChanged(TViewerCounter::Received, CounterValue(data)); break;
    case 63: emit counterChanged(TViewerCounter::Sent, CounterValue(data)); break;
    case 64: emit counterChanged(TViewerCounter::Pending, CounterValue(data)); break;
    case 110:
      if (devices_.ApplyDeviceList(data) != TViewerDeviceTable::ApplyResult::Ignored) emit devicesReplaced();
      break;
    default: break;
  }
}

void TViewerCore::RequestDeviceList() { link_.Send(kRecipient, 109, {}); }

bool TViewerCore::SendUnitCommand(int unit, const QString& name) {
  try {
    const std::optional<QByteArray> data = CheckedCommandData(unit, name);
    if (!data) return false;
    link_.Send(kRecipient, 31, UnitCommandMessage(unit, name, *data));
    return true;
  } catch (const std::exception& e) {
    prompts_.Error(QStringLiteral("SendCMDu"), QString::fromUtf8(e.what()));
    return false;
  }
}

std::optional<QByteArray> TViewerCore::CheckedCommandData(int unit, const QString& name) {
  const TDeviceRow row = devices_.Row(unit);
  if (row.channel == kChannelSms && name != QLatin1String("Remove Unit")) {
    prompts_.Warning(QStringLiteral("Currently all commands for this Unit [%1] are disabled: current transport "
                                    "protocol - SMS messages (one-side communication).")
                         .arg(Hex4(unit)));
    return std::nullopt;
  }
  if (name == QLatin1String("Lock Config") || name == QLatin1String("Unlock Config")) {
    const bool lock = name == QLatin1String("Lock Config");
    if (row.lockStatus == 0) {
      prompts_.Warning(UnknownStatusText(unit));
      return std::nullopt;
    }
    if (lock && row.lockStatus == 2) {
      prompts_.Warning(QStringLiteral("Unit %1 is already locked.").arg(Hex4(unit)));
      return std::nullopt;
    }
    if (!lock && row.lockStatus == 1) {
      prompts_.Warning(QStringLiteral("Unit %1 is already unlocked.").arg(Hex4(unit)));
      return std::nullopt;
    }
  }
  if (name == QLatin1String("Change UnitID")) return AskNewUnitId(unit, row);
  if (name == QLatin1String("Change Account")) return AskNewAccount(unit, row);
  const QByteArray data = UnitCommandData(name, unit, clock_.now());
  if (data.isEmpty()) return std::nullopt;  // not a command of the menus
  return data;
}

std::optional<QByteArray> TViewerCore::AskNewUnitId(int unit, const TDeviceRow& row) {
  if (row.imei.size() != kImeiLength) {
    prompts_.Warning(QStringLiteral("Unknown Imei of Unit %1\r\nCommand can not be executed").arg(Hex4(unit)));
    return std::nullopt;
  }
  const std::optional<QString> typed =
      prompts_.Input(QStringLiteral("Change UnitID"), QStringLiteral("Type New UnitID [0001..FFFF]"), Hex4(unit));
  if (!typed) return std::nullopt;
  const QString text = typed->trimmed();
  bool ok = false;
  const int newUnit = text.toInt(&ok, 16);
  if (!ok || newUnit < 1 || newUnit > 0xFFFF) {
    prompts_.Warning(QStringLiteral("\"%1\" - not valid UnitID\r\nValid UnitID is in range [0001..FFFF]").arg(text));
    return std::nullopt;
  }
  if (devices_.IsPresent(newUnit)) {
    prompts_.Warning(QStringLiteral("Such UnitID %1 already exists\r\nCommand can not be proceed").arg(Hex4(newUnit)));
    return std::nullopt;
  }
  return text.toLatin1();
}

std::optional<QByteArray> TViewerCore::AskNewAccount(int unit, const TDeviceRow& row) {
  if (row.imei.size() != kImeiLength) {
    prompts_.Warning(QStringLiteral("Unknown Imei of Unit %1\r\nCommand can not be executed").arg(Hex4(unit)));
    return std::nullopt;
  }
  if (row.account.size() == 8) {
    prompts_.Warning(QStringLiteral("Unit %1 is with locked Account ID [%2]\r\nSpecified Command is restricted and "
                                    "can not be executed")
                         .arg(Hex4(unit), row.account));
    return std::nullopt;
  }
  const std::optional<QString> typed =
      prompts_.Input(QStringLiteral("Change Account"), QStringLiteral("Type New AccountID [0001..FFFF]"), row.account);
  if (!typed) return std::nullopt;
  const QString text = typed->trimmed();
  // The unit's frame holds four characters: a longer account would reach it cut short.
  static const QRegularExpression kAccount(QStringLiteral("^[0-9A-Fa-f]{4}$"));
  if (!kAccount.match(text).hasMatch()) {
    prompts_.Warning(QStringLiteral("\"%1\" - invalid Account\r\nValid Account is in range [0001..FFFF]").arg(text));
    return std::nullopt;
  }
  if (devices_.UnitWithAccount(text) >= 0) {
    prompts_.Warning(QStringLiteral("Such Account %1 already exists\r\nCommand can not be executed").arg(text));
    return std::nullopt;
  }
  return text.toLatin1();
}

void TViewerCore::SendCommandToSelection(const QString& name, const std::function<bool(int)>& isSelected,
                                         int currentUnit) {
  try {
    if (devices_.IsEmpty()) return;
    bool any = false;
    for (int unit : devices_.PresentUnits()) {
      if (!isSelected(unit)) continue;
      any = true;
      SendUnitCommand(unit, name);
    }
    if (!any && currentUnit >= 0) SendUnitCommand(currentUnit, name);
  } catch (const std::exception& e) {
    prompts_.Error(QStringLiteral("SendCMD"), QString::fromUtf8(e.what()));
  }
}

bool TViewerCore::DeleteUnit(int unit) {
  try {
    if (devices_.IsEmpty() || unit < 0) return false;
    if (!prompts_.Confirm(QStringLiteral("Unit [%1] - Really Delete?").arg(Hex4(unit)))) return false;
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
