#pragma once
// TFrameHandlers: what each frame type that units send does between the common steps of
// ProcessRecMsg: its log line, what it stores, its answer, events for the station, automatic
// requests. Main thread only, inside the frame lock; borrows everything it is given.

#include <QByteArrayView>
#include <QString>

#include "receiver/panel/frame_call.h"
#include "receiver/panel/panel_services.h"

namespace portiva {

class TSmsWhitelistCheck;
class TStationOutput;
class TCidCodeReplacer;
class TUnitCommands;

class TFrameHandlers {
 public:
  TFrameHandlers(const TPanelServices& services, TStationOutput& station, TSmsWhitelistCheck& whitelist,
                 const TCidCodeReplacer& cidCodes, TUnitCommands& commands);
  TFrameHandlers(const TFrameHandlers&) = delete;
  TFrameHandlers& operator=(const TFrameHandlers&) = delete;

  // Runs the handler of call.type. Sets call.ended when the call of ProcessRecMsg ends here.
  void Handle(TFrameCall& call);

  // The handlers one by one, for callers that hold a call of that type.
  void OnCommandAnswer(TFrameCall& call, bool nack);  // 0x01, 0x02
  void OnCidEvent(TFrameCall& call);                  // 0x06
  void OnTimeRequest(TFrameCall& call);               // 0x0A
  void OnUnitNumberRequest(TFrameCall& call);         // 0x20
  void OnPingWithIdentity(TFrameCall& call);          // 0x22
  void OnPing(TFrameCall& call);                      // 0x23
  void OnGsmLevel(TFrameCall& call);                  // 0x25
  void OnPartitionStatus(TFrameCall& call);           // 0x28
  void OnTemperatures(TFrameCall& call);              // 0x2D
  void OnDeviceInfo(TFrameCall& call);                // 0x32
  void OnGsmInfo(TFrameCall& call);                   // 0x33
  void OnSmsEvent(TFrameCall& call);                  // 0x35
  void OnLockStatus(TFrameCall& call);                // 0x36

  // The SMS whitelist's verdict on the sender of an SMS-format event (0x35), asked before the
  // frame may change any unit; a refusal is logged here.
  bool AdmitsSmsSender(const TFrameCall& call);

 private:
  static constexpr int kMaxGsmLevel = 4;
  // The byte at the offset, 0 past the end (validation fixed the length; this keeps reads safe).
  static quint8 ByteAt(QByteArrayView f, int offset) { return offset < f.size() ? quint8(f[offset]) : 0; }
  // The account of an SMS-format event: its last four characters for the Contact ID line protocol.
  QString SmsEventAccount(QByteArrayView f) const;
  // "[Unit %s] [Account %s] [FrameID=%d]" with the given account.
  static QString CommonPart(const TFrameCall& call, const QString& account);
  // prefix + common part (the unit's account) + " " + tail, to the command log in the command
  // window, otherwise the system log.
  void TypeLine(const TFrameCall& call, const QString& tail);
  // A further line of the handler, written where its type line goes.
  void LikeTypeLine(const TFrameCall& call, const QString& text);
  // prefix + what (" - invalid answer"), as an important message.
  void Important(const TFrameCall& call, const QString& what);
  void Ack(const TFrameCall& call);
  // The ACK of a frame that carried an event: the unit forgets the event once it is acknowledged,
  // so the answer waits until the event is on disk, and is never sent when it could not be kept.
  // What the frame sets off for the unit meanwhile (a device-info request) goes after the answer.
  void AckWhenDurable(const TFrameCall& call);
  void Nack(const TFrameCall& call);
  // " - invalid answer" and NACK.
  void InvalidAnswer(const TFrameCall& call);

  TPanelServices services_;
  TStationOutput& station_;
  TSmsWhitelistCheck& whitelist_;
  const TCidCodeReplacer& cidCodes_;
  TUnitCommands& commands_;
};

}  // namespace portiva
