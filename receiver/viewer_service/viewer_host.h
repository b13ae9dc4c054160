#pragma once
// What the viewer service needs from the rest of the receiver, as two narrow interfaces: the
// actions of unit commands, and the state it reports to viewers. Main thread only; implemented by
// the receiver's composition root and borrowed by the service, which they must outlive.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace portiva {

class TEventJournal;

// Actions a viewer's unit command may take.
class TViewerUnitCommands {
 public:
  virtual ~TViewerUnitCommands() = default;
  // Sends a finished frame over the unit's recorded route (the panel transport's SendToUnit).
  virtual void SendToUnit(int unit, const QByteArray& frame) = 0;
  // Deletes the unit from the table, the database file, AllDevices and the devices grid.
  virtual void RemoveUnitFully(int unit) = 0;
  // "Change UnitID": the unit reporting under newUnit before the deadline is oldUnit renumbered.
  virtual void RecordUnitIdChange(int newUnit, int oldUnit, const QDateTime& deadline) = 0;
  // Increases the sent-commands counter (whose change comes back as the CmdId 63 push).
  virtual void CountSentCommand() = 0;
};

// State the service reports to viewers.
class TViewerReceiverState {
 public:
  virtual ~TViewerReceiverState() = default;
  virtual int ReceivedEvents() const = 0;   // CmdId 62
  virtual int SentCommands() const = 0;     // CmdId 63
  virtual int PendingEvents() const = 0;    // CmdId 64: events waiting for the monitoring station
  virtual bool MsOnlineBlinking() const = 0;  // CmdId 61: the station link indicator blinks
  virtual qint64 ReceivedFrames() const = 0;  // frames from units, valid or not, since start
  virtual int UnitsInUse() const = 0;
  // The journal that history and status requests read; nullptr when the receiver has none.
  virtual TEventJournal* EventJournal() = 0;
  // The devices-changed flag: set by whatever changes units, taken (answered and cleared) by the
  // 10-second pass that sends the device table.
  virtual void SetDevicesChanged() = 0;
  virtual bool TakeDevicesChanged() = 0;
};

}  // namespace portiva
