#pragma once
// TUnitCommands: the window's commands to units — SendCMDu (the command rules' plan, the refusal
// in a box, the shared send-or-buffer step), SendCMDFromBuf, custom commands, deleting a unit, and
// the command-window queries the interpreter asks. Main thread only; borrows the services, the
// operator prompts and the custom commands, which must outlive it.

#include <QByteArray>
#include <QList>
#include <QString>

#include "receiver/panel/command_delivery.h"
#include "receiver/panel/panel_services.h"
#include "receiver/panel/pending_unit_id_changes.h"

namespace portiva {

class TOperatorPrompts;
class TCustomCommands;

class TUnitCommands {
 public:
  // How long after a send a unit's frames count as answers (command window).
  static constexpr qint64 kCommandWindowMs = 31'000;
  static constexpr qint64 kUnitIdChangeSeconds = 120;

  TUnitCommands(const TPanelServices& services, TOperatorPrompts& prompts, const TCustomCommands& customCommands);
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
  void Refuse(const QString& text);  // sound 1 and the warning box
  void BufferCommand(int unit, const QString& name, const QByteArray& frame);

  TPanelServices services_;
  TOperatorPrompts& prompts_;
  const TCustomCommands& customCommands_;
  TPendingUnitIdChanges pendingUnitIds_;
  TCommandDelivery delivery_;
};

}  // namespace portiva
