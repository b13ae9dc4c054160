#pragma once
// TViewerCommand: carries out one unit command received from a viewer or web API client (CmdId 31):
// unit ID (4 bytes, little-endian), command name, NUL, parameter. Composes the frame, then sends
// it or, for a UDP unit silent for 180 s or more, puts it in the unit's command buffer. Main thread
// only; borrows everything it is given, which must outlive it.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace portiva {

class Clock;
class EventSounds;
class ReceiverLog;
class TSettings;
class TUnitTable;
class TViewerUnitCommands;

class TViewerCommand {
 public:
  enum class Result { Ignored, Refused, Sent, Buffered, Removed };

  TViewerCommand(TUnitTable& units, TSettings& settings, ReceiverLog& log, EventSounds& sounds,
                 const Clock& clock, TViewerUnitCommands& commands);

  // DoViewerCommand. Too short data, a unit ID outside 0..65535 and an invalid new unit ID are
  // ignored without a reply; refusals are logged to the command log. Throws what its helpers throw.
  Result DoViewerCommand(const QByteArray& data);

 private:
  // Compose the lock command into frame, or log the refusal and answer false.
  bool LockConfig(int unit, const QString& name, QByteArray& frame);
  bool UnlockConfig(int unit, const QString& name, QByteArray& frame);
  // Unknown status, or the status the command would produce: logs the send line and the refusal
  // and answers false.
  bool LockStatusAllows(int unit, const QString& sendLine, quint8 refusedStatus, const QString& refusedText);
  // The refusals shared by lock and unlock when a Lock ID must be computed; false after logging one.
  bool CanComputeLockId(int unit, const QString& name);
  Result Deliver(int unit, const QString& name, QByteArray frame);

  TUnitTable& units_;
  TSettings& settings_;
  ReceiverLog& log_;
  EventSounds& sounds_;
  const Clock& clock_;
  TViewerUnitCommands& commands_;
};

}  // namespace portiva
