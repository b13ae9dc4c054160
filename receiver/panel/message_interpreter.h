#pragma once
// TMessageInterpreter: what the receiver does with one frame from a unit (ProcessRecMsg): validate,
// log, find the unit, record its route, run the frame type's handler, then bring the unit's record
// and database file up to date; also the two unit-numbering procedures. Main thread only, always
// inside the frame lock; borrows everything it is given, which must outlive it.

#include <QByteArray>
#include <QString>

#include "receiver/panel/frame_call.h"
#include "receiver/panel/panel_services.h"

class QTcpSocket;

namespace portiva {

class TStationOutput;
class TFrameHandlers;
class TUnitCommands;
class TWatchDog;

class TMessageInterpreter {
 public:
  TMessageInterpreter(const TPanelServices& services, TStationOutput& station, TFrameHandlers& handlers,
                     TUnitCommands& commands, TWatchDog& commandWatchdog);
  TMessageInterpreter(const TMessageInterpreter&) = delete;
  TMessageInterpreter& operator=(const TMessageInterpreter&) = delete;

  // channel 1 TCP, 2 UDP, 3 SMS; connection only for TCP; port 0 and the phone number for SMS.
  // Never throws: failures are reported with the place "ProcessRecMsg".
  void ProcessRecMsg(int channel, QTcpSocket* connection, const QByteArray& frame, int port,
                     const QString& address);

  struct AccountCheck {
    bool found = false;
    int unit = -1;
  };
  // For a frame carrying a unit ID other than 0000: whether its event account belongs to another
  // unit that should take the frame (found), or clears a duplicate of an 8-character account.
  AccountCheck CheckUnitAccount(const QByteArray& plain, int unit);

 private:
  void Interpret(TFrameCall& call);
  void FindUnit(TFrameCall& call);
  void RecordRoute(TFrameCall& call, int unit);
  void CloseOldConnection(const TUnitStruct& before, const TFrameCall& call, int unit);
  void TakeEventAccount(TFrameCall& call);
  void FollowUp(TFrameCall& call);
  void AssignUnitNumber(TFrameCall& call);
  void ReleaseUnitZero();
  void UpdateRecord(TFrameCall& call);
  void FirstMessage(TFrameCall& call);
  void UpdateRoute(TFrameCall& call);
  void ParseError(TFrameCall& call, const QString& error);
  // The account an event frame carries (upper-cased), or empty for other types and lengths.
  QString EventAccount(const QByteArray& frame, int length) const;
  // The unit's record at a database offset, in the file at the database's next flush.
  void Write(int unit, int offset, const QByteArray& bytes);

  TPanelServices services_;
  TStationOutput& station_;
  TFrameHandlers& handlers_;
  TUnitCommands& commands_;
  TWatchDog& commandWatchdog_;
};

}  // namespace portiva
