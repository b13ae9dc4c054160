#pragma once
// TUnitCommands: the commands to units — SendCMDu with its checks and refusals, send at once or
// keep in the unit's command buffer, SendCMDFromBuf, custom commands, deleting a unit, and the
// command-window queries the interpreter asks. Main thread only; borrows the services, the
// operator prompts and the custom commands, which must outlive it.

#include <QByteArray>
#include <QList>
#include <QString>

#include "receiver/panel/panel_services.h"
#include "receiver/panel/pending_unit_id_changes.h"

namespace portiva {

class OperatorPrompts;
class TCustomCommands;

class TUnitCommands {
 public:
  // How long after a send a unit's frames count as answers (command window), and how long a UDP
  // unit may be silent before its commands wait in the buffer.
  static constexpr qint64 kCommandWindowMs = 31'000;
  static constexpr qint64 kUdpSendWithinSeconds = 179;
  static constexpr qint64 kUnitIdChangeSeconds = 120;

  TUnitCommands(const PanelServices& services, OperatorPrompts& prompts, const TCustomCommands& customCommands);
  TUnitCommands(const TUnitCommands&) = delete;
  TUnitCommands& operator=(const TUnitCommands&) = delete;

  // Composes, checks and sends one command (or buffers it). A refusal plays sound 1 and shows its
  // text in a warning box; nothing is logged or sent. Failures are reported ("SendCMDu").
  void SendCMDu(int unit, const QString& name);
  // The menu path: SendCMDu for each of the units. Failures are reported ("SendCMD").
  void SendCMD(const QList<int>& units, const QString& name);
  // Sends the first buffered command of the unit; the entry stays until a frame confirms it.
  void SendCMDFromBuf(int unit);
  // Custom command number `line` (its line in the file) to the unit.
  void SendCustomCMD(int line, int unit);
  // Asks "Unit [%s] - Really Delete?"; on Yes removes the unit. No frame goes to the unit.
  void Delete1Click(int unit);

  // The buffer is not empty and its first entry was sent less than 31 s ago.
  bool BufferedSendPending(int unit) const;
  // BufferedSendPending, or a direct command less than 31 s ago; false outside 0..65535.
  bool InCommandWindow(int unit) const;

  TPendingUnitIdChanges& pendingUnitIds() { return pendingUnitIds_; }

 private:
  // The refusal texts of the route checks ("%1" is the unit); a null text lets that case pass.
  struct RouteRefusals {
    const char* unknownChannel;
    const char* sms;
    const char* noRoute;
  };
  // Refuses (and answers true) when the unit's route cannot carry a command.
  bool RefusedForRoute(int unit, const RouteRefusals& texts);
  void Refuse(const QString& text);
  QByteArray Refused(const QString& text);  // Refuse, for the composers: no frame
  // The frame of a name (built, not yet finished); empty when refused, cancelled or unknown.
  QByteArray Compose(int unit, const QString& name, const QDateTime& now);
  QByteArray ComposeLock(int unit, const QString& name);
  QByteArray ComposeUnlock(int unit, const QString& name);
  QByteArray ComposeChangeUnitId(int unit, const QDateTime& now);
  QByteArray ComposeChangeAccount(int unit);
  // The lock refusals shared by lock and unlock: pass phrase, account, IMEI. False when refused.
  bool CanComputeLockId(int unit, const QString& name, const QString& missingKeyText);
  void BufferCommand(int unit, const QString& name, const QByteArray& frame);

  PanelServices services_;
  OperatorPrompts& prompts_;
  const TCustomCommands& customCommands_;
  TPendingUnitIdChanges pendingUnitIds_;
};

}  // namespace portiva
