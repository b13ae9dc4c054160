#pragma once
// TViewerCore: the viewer without its widgets: the link to the receiver, the handling of the
// receiver's messages, the device table copy, the settings with their 3 s reconnect delay, and the
// unit commands with their local refusals. Main thread only; borrows clock, prompts and password
// store, which must outlive it; owns the link client, the table and the timers.

#include "common/cl_sock.h"
#include "common/device_table_copy.h"
#include "viewer/viewer_settings.h"

#include <QColor>
#include <QObject>
#include <QTimer>

#include <functional>

namespace portiva {

class TClock;
class TPasswordStore;
class TViewerPrompts;

enum class TViewerMemo { All, Important, Errors, Command };
enum class TViewerLed { Important, Errors, MsOnline };
enum class TViewerCounter { Received, Sent, Pending };

class TViewerCore : public QObject {
  Q_OBJECT
 public:
  static constexpr int kReconnectDelayMs = 3000;  // TimerOnce_ChangeIPPort
  static inline const QString kRecipient = QStringLiteral("Srv");

  // iniPath: the settings file (UserIniName or --ini).
  TViewerCore(const TClock& clock, TViewerPrompts& prompts, TPasswordStore& passwords, QString iniPath,
              TClSockTimings timings = {}, QObject* parent = nullptr);

  TClSock& link() { return link_; }
  TDeviceTableCopy& devices() { return devices_; }
  const TViewerSettings& settings() const { return settings_; }
  QTimer& changeTimer() { return changeTimer_; }

  // LoadViewerSettings: without a file nothing happens and false is answered. Otherwise the values
  // (with the password from the password store) are announced by settingsLoaded, the address is
  // checked and, when valid, the viewer connects.
  bool LoadViewerSettings();
  // A setting was edited. An invalid address edit only shows "IP:Port invalid"; anything else saves
  // the settings, empties the table and connects 3 s after the last edit.
  void SettingsEdited(const TViewerSettings& settings, bool addressEdit);
  // Close, authentication, a new random client name, address and port, Open.
  void ConnectToReceiver();

  // ClSock1RecMsg: one data message from the receiver.
  void HandleMessage(int cmdId, const QByteArray& data);
  // " Refresh": asks for the device list (109).
  void RequestDeviceList();

  // SendUnitCommand: the local checks (with their boxes), then message 31; true when sent.
  bool SendUnitCommand(int unit, const QString& name);
  // SendCommandToSelection: every known unit that is selected, else the current row's unit.
  void SendCommandToSelection(const QString& name, const std::function<bool(int)>& isSelected, int currentUnit);
  // Delete: asks, sends "Remove Unit" and removes the unit locally; true when removed.
  bool DeleteUnit(int unit);

 signals:
  void memoAppended(portiva::TViewerMemo memo, const QString& text);
  // For MsOnline, `on` is the receiver's message 61 "1": its own indicator blinks (no answer).
  void ledChanged(portiva::TViewerLed led, bool on);
  void counterChanged(portiva::TViewerCounter counter, int value);
  void linkStatusChanged(const QString& text, const QColor& colour);
  // The settings read from the file, for the controls (set without triggering their handlers).
  void settingsLoaded(const portiva::TViewerSettings& settings);
  // The table changed as a whole (device list, settings change) or lost one unit.
  void devicesReplaced();
  void unitRemoved(int unit);
  // A note for the status line, once: no store took the password (kept for this session, or in
  // the settings file that already held it).
  void notice(const QString& text);

 private:
  void SetStatus(const QString& text, const QColor& colour) { emit linkStatusChanged(text, colour); }
  bool CheckAddress();
  void StorePassword();
  void PasswordWritten(const QString& password, bool stored);
  // The command data after the local checks and input boxes; nullopt when refused or cancelled.
  std::optional<QByteArray> CheckedCommandData(int unit, const QString& name);

  const TClock& clock_;
  TViewerPrompts& prompts_;
  TPasswordStore& passwords_;
  const QString iniPath_;
  TClSock link_;
  TDeviceTableCopy devices_;
  TViewerSettings settings_;
  QTimer changeTimer_;
  std::optional<QString> storedPassword_;
  // The settings file holds a "Password=" line the store has not confirmed taking.
  bool passwordInFile_ = false;
  bool sessionNoticeShown_ = false;
};

}  // namespace portiva
