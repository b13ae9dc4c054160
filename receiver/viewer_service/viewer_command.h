#pragma once
// TViewerCommand: carries out one unit command received from a viewer or web API client (CmdId 31):
// unit ID (4 bytes, little-endian), command name, NUL, parameter. Plans it by the command rules,
// logs a refusal in the command log, or hands the frame to the shared send-or-buffer step. Main
// thread only; borrows everything it is given, which must outlive it.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "receiver/panel/command_delivery.h"

namespace portiva {

class TClock;
class TEventSounds;
class TReceiverLog;
class TSettings;
class TUnitTable;
class TViewerUnitCommands;

class TViewerCommand {
 public:
  enum class Result { Ignored, Refused, Sent, Buffered, Removed };

  TViewerCommand(TUnitTable& units, TSettings& settings, TReceiverLog& log, TEventSounds& sounds,
                 const TClock& clock, TViewerUnitCommands& commands);

  // DoViewerCommand. Too short data, a unit ID outside 0..65535 and an invalid new unit ID are
  // ignored without a reply; refusals are logged to the command log. Throws what its helpers throw.
  Result DoViewerCommand(const QByteArray& data);

 private:
  // The command-log lines of a refusal; the result it gives.
  Result LogRefusal(const command::TCommandRefusal& refusal);

  TUnitTable& units_;
  TSettings& settings_;
  TReceiverLog& log_;
  const TClock& clock_;
  TViewerUnitCommands& commands_;
  TCommandDelivery delivery_;
};

}  // namespace portiva
