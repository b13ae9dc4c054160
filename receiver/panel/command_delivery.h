#pragma once
// TCommandDelivery: the receiver's last step of every composed unit command, for the window's
// commands and viewers' alike: finish the frame, then send it at once or keep it in the unit's
// command buffer. Main thread only; borrows the table, settings, log and sounds, which must outlive it.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <functional>

#include "common/unit_command_plan.h"

namespace portiva {

class TEventSounds;
class TReceiverLog;
class TSettings;
class TUnitTable;
struct TUnitStruct;

// A built frame made ready for the unit: EncryptIfNeed under the encryption key (with `advance`
// the unit's frame ID goes up first; an encryption failure is reported with the place
// "EncryptIfNeed" and the frame goes out plain), then the check byte.
QByteArray FinishUnitFrame(TUnitStruct& unit, QByteArray frame, bool advance, const QString& encryptionKey,
                           TReceiverLog& log);

// What the command rules read of the receiver's record of a unit.
command::TCommandUnit CommandUnitOf(int unit, const TUnitStruct& u);

class TCommandDelivery {
 public:
  enum class Result { Sent, Buffered };
  // A UDP unit silent this long gets its commands through the buffer, after its next frame.
  static constexpr qint64 kUdpSilentSeconds = 180;

  // send: the transport's SendToUnit; countSent: the sent-commands counter.
  TCommandDelivery(TUnitTable& units, const TSettings& settings, TReceiverLog& log, TEventSounds& sounds,
                   std::function<void(int unit, const QByteArray& frame)> send, std::function<void()> countSent);

  // Finishes the built frame (the frame ID advances), then buffers it "name=frame" with sound 4
  // when the unit is UDP and silent, or, for other units, when `hold` (the operator's Ctrl). Else
  // logs "[Unit %s] <origin>Send Cmd <name> ...", sends, counts, plays sound 0 and notes the time
  // (and a lock command's frame ID). `origin` is "" for the window, "VIEWER " for viewers.
  Result Deliver(int unit, const QString& name, QByteArray built, bool hold, QStringView origin, const QDateTime& now);

 private:
  TUnitTable& units_;
  const TSettings& settings_;
  TReceiverLog& log_;
  TEventSounds& sounds_;
  std::function<void(int, const QByteArray&)> send_;
  std::function<void()> countSent_;
};

}  // namespace portiva
