/*
 * Drives one simulated unit through its scenario steps, event by event. Start opens the link, and
 * the connected signal runs the first NextStep. Each frame sent through SendAndWait arms ackTimer_
 * until OnFrame sees the matching answer or OnAckTimeout fires. Either outcome schedules the next
 * step on pauseTimer_ after GapBeforeNext. Frames that are not answers are treated as commands:
 * they are acknowledged at once, and frameId_ moves up to their frame ID. A link failure, or
 * running past the last step and the linger time, emits finished.
 */
#include "tools/unitsim/unit_scenario.h"

#include "common/frame_format.h"

namespace portiva::unitsim {

using namespace frame;

namespace {
// The same three firmware bytes go into the identity, device-info and SMS-event frames.
const QByteArray kFirmware("\x01\x05\x0C", 3);
// Shortest pause between an answer (or a timeout) and the next frame; it gives a command that
// follows the answer room to arrive on its own.
constexpr int kGapMs = 20;
}

TUnitScenario::TUnitScenario(const TUnitSimOptions& options, Printer print, QObject* parent)
    : QObject(parent),
      options_(options),
      print_(std::move(print)),
      link_(options.host, options.port, options.tcp),
      unit_(options.unit) {
  // Both timers are single-shot, so each start arms exactly one timeout; the next step always
  // re-arms them.
  ackTimer_.setSingleShot(true);
  pauseTimer_.setSingleShot(true);
  connect(&ackTimer_, &QTimer::timeout, this, &TUnitScenario::OnAckTimeout);
  connect(&pauseTimer_, &QTimer::timeout, this, &TUnitScenario::NextStep);
  connect(&link_, &TUnitLink::connected, this, [this] {
    print_(QStringLiteral("connected to %1:%2 over %3%4")
               .arg(options_.host)
               .arg(options_.port)
               .arg(options_.tcp ? QStringLiteral("TCP") : QStringLiteral("UDP"),
                    options_.cipher.encrypted ? QStringLiteral(", encrypted (mode %1)").arg(options_.cipher.mode)
                                              : QString()));
    // step_ starts at -1, so this first call moves it to step 0.
    NextStep();
  });
  connect(&link_, &TUnitLink::failed, this, [this](const QString& why) {
    print_(QStringLiteral("connection failed: %1").arg(why));
    // There is no retry: a failed connection ends the scenario as not ok.
    emit finished(false);
  });
  connect(&link_, &TUnitLink::frameReceived, this, &TUnitScenario::OnFrame);
}

void TUnitScenario::Start() { link_.Open(); }

// Inside a ping run, this waits out the rest of the interval, but never less than kGapMs. With an
// interval of 1000 ms and an answer after 120 ms it returns 880; with an interval of 0 it returns
// 20. pingsLeft_ is already 0 when the last ping of a run is sent, so the gap after that ping is
// kGapMs.
int TUnitScenario::GapBeforeNext() const {
  const int elapsed = int(sentAt_.elapsed());
  return pingsLeft_ > 0 ? std::max(kGapMs, pingIntervalMs_ - elapsed) : kGapMs;
}

// Every call uses up a frame ID. "sms-event" has no branch of its own, and any name not matched
// below also ends up as the SMS event frame. Payloads are fixed test values.
QByteArray TUnitScenario::BuildNamedFrame(const QString& name) {
  const quint16 id = NextFrameId();
  const QByteArray& imei = options_.imei;
  if (name == QLatin1String("ping")) return PingFrame(unit_, id);
  if (name == QLatin1String("time")) return TimeRequestFrame(unit_, id);
  if (name == QLatin1String("identity")) return PingWithIdentityFrame(unit_, id, imei, kFirmware);
  if (name == QLatin1String("gsm-level")) return GsmLevelFrame(unit_, id, 4);
  if (name == QLatin1String("partitions")) return PartitionStatusFrame(unit_, id, QByteArray(9, '\x01'));
  if (name == QLatin1String("temperatures")) return TemperaturesFrame(unit_, id, QByteArray(33, '\x14'));
  if (name == QLatin1String("device-info")) return DeviceInfoFrame(unit_, id, imei, kFirmware, 5, "Simulated unit");
  if (name == QLatin1String("gsm-info")) {
    return GsmInfoFrame(unit_, id, 1, "8937001234567890123F", "89370012345678901234");
  }
  if (name == QLatin1String("lock-status")) return LockStatusFrame(unit_, id, 0);
  // Events relayed by SMS use '6' for a new event where the IP frame uses '1'.
  return SmsEventFrame(id, imei, kFirmware, options_.account, {'6', "602", "00", "000"});
}

// Pending pings go out before step_ advances. Past the last step, the linger pause runs only once,
// when step_ equals the step count; its timeout calls back here. Example with 3 steps and 500 ms
// linger: step_ 3 starts the linger, and step_ 4 reports and emits finished.
void TUnitScenario::NextStep() {
  if (pingsLeft_ > 0) {
    --pingsLeft_;
    SendAndWait(PingFrame(unit_, NextFrameId()));
    return;
  }
  ++step_;
  if (step_ >= options_.steps.size()) {
    if (step_ == options_.steps.size() && options_.lingerMs > 0) {
      print_(QStringLiteral("lingering %1 ms, answering commands").arg(options_.lingerMs));
      pauseTimer_.start(options_.lingerMs);
      return;
    }
    print_(unanswered_ == 0 ? QStringLiteral("scenario done, every frame acknowledged")
                            : QStringLiteral("scenario done, %1 frame(s) not acknowledged").arg(unanswered_));
    emit finished(unanswered_ == 0);
    return;
  }
  const TScenarioStep& s = options_.steps[step_];
  switch (s.kind) {
    case TScenarioStep::Kind::FirstContact:
      SendAndWait(UnitNumberRequestFrame(NextFrameId(), s.imei));
      return;
    case TScenarioStep::Kind::Frame: SendAndWait(BuildNamedFrame(s.frameName)); return;
    case TScenarioStep::Kind::Event:
      SendAndWait(CidEventFrame(unit_, NextFrameId(), QDateTime::currentDateTime(), options_.account, s.event));
      return;
    case TScenarioStep::Kind::Pings:
      // The Pings step itself sends nothing; the recursive call sends the first ping at once, and
      // each later ping comes from pauseTimer_ after its answer.
      pingsLeft_ = s.count;
      pingIntervalMs_ = s.milliseconds;
      NextStep();
      return;
    // During the wait no frame is awaited, but OnFrame still answers commands.
    case TScenarioStep::Kind::Wait: pauseTimer_.start(s.milliseconds); return;
  }
}

void TUnitScenario::SendAndWait(const QByteArray& unsealed) {
  // The awaited type and the big-endian frame ID are read from the unsealed bytes, because sealing
  // may encrypt them. ID bytes 0x01 0x2C give 300.
  awaitedType_ = quint8(unsealed[kTypeOffset]);
  awaitedFrameId_ = quint16((quint8(unsealed[kFrameIdOffset]) << 8) | quint8(unsealed[kFrameIdOffset + 1]));
  awaiting_ = true;
  // A unit-number request is shown as unit 0000, because the unit has no number yet.
  const int shownUnit = awaitedType_ == from_unit::kUnitNumberRequest ? 0 : unit_;
  print_(QStringLiteral("-> unit %1  %2  frame %3").arg(shownUnit, 4, 16, QLatin1Char('0')).arg(
      FrameTypeName(awaitedType_, true)).arg(awaitedFrameId_));
  const QByteArray sealed = SealFrame(unsealed, options_.cipher);
  // The timer starts just before sending; both the latency printed in OnFrame and the ping
  // interval in GapBeforeNext are measured from here.
  sentAt_.start();
  link_.Send(sealed);
  if (awaitedType_ == from_unit::kSmsEvent) {
    // The receiver never acknowledges an SMS-relayed event: it came by SMS, not from this link.
    awaiting_ = false;
    print_(QStringLiteral("   (not acknowledged by design)"));
    // A queued call, so the next step runs on a later event-loop pass instead of nesting inside
    // this call; no gap is added.
    QMetaObject::invokeMethod(this, &TUnitScenario::NextStep, Qt::QueuedConnection);
    return;
  }
  ackTimer_.start(options_.ackTimeoutMs);
}

void TUnitScenario::OnFrame(const QByteArray& bytes) {
  const TReceiverFrame f = ReadReceiverFrame(bytes, options_.cipher);
  const QString latency = QStringLiteral("%1 ms").arg(double(sentAt_.nsecsElapsed()) / 1e6, 0, 'f', 2);
  // A frame that fails its check is only printed. The wait continues, and the ACK timer keeps
  // running.
  if (!f.crcOk) {
    print_(QStringLiteral("<- %1 bytes with a bad check byte: %2").arg(bytes.size()).arg(QString::fromLatin1(bytes.toHex(' '))));
    return;
  }
  // The frame ID must match the frame sent. A late answer to an earlier frame is printed but
  // neither ends the wait nor is counted.
  const bool answersAwaited = awaiting_ && f.frameId == awaitedFrameId_;
  // A time answer counts as an answer only while a time request is awaited; otherwise it falls
  // through to the command path and gets an ACK.
  if (f.type == to_unit::kAck || f.type == to_unit::kNack || f.type == to_unit::kUnitNumberAnswer ||
      (f.type == to_unit::kTimeAnswer && awaitedType_ == from_unit::kTimeRequest)) {
    QString line = QStringLiteral("<- %1  frame %2").arg(FrameTypeName(f.type, false)).arg(f.frameId);
    if (f.newUnit >= 0) {
      line += QStringLiteral("  new unit %1").arg(f.newUnit, 4, 16, QLatin1Char('0'));
      // A new unit number is adopted even when the frame does not answer the awaited one, and all
      // later frames carry it.
      unit_ = f.newUnit;
    }
    if (answersAwaited) line += QStringLiteral("  after ") + latency;
    print_(line);
    if (answersAwaited) {
      awaiting_ = false;
      ackTimer_.stop();
      // A NACK ends the wait like an ACK but counts as unanswered, so finished reports not ok.
      if (f.type == to_unit::kNack) ++unanswered_;
      // A short gap lets a command that follows the answer arrive, and be answered, on its own.
      pauseTimer_.start(GapBeforeNext());
    }
    return;
  }
  // A command: a unit acknowledges it with its own frame ID and unit ID.
  print_(QStringLiteral("<- %1  frame %2 for unit %3, answering ACK")
             .arg(FrameTypeName(f.type, false))
             .arg(f.frameId)
             .arg(f.unit, 4, 16, QLatin1Char('0')));
  // The ACK is built from the command's own plain bytes.
  link_.Send(SealFrame(CommandAnswerFrame(f.plain, false, QDateTime::currentDateTime()), options_.cipher));
  // The command took the next frame ID of this unit; the receiver drops a frame that repeats it.
  if (quint16(f.frameId - frameId_) < 0x8000) frameId_ = f.frameId;
}

void TUnitScenario::OnAckTimeout() {
  // Returns when the wait has already ended, so a timeout that arrives after the answer changes
  // nothing.
  if (!awaiting_) return;
  awaiting_ = false;
  // A missing answer is counted as unanswered, but the scenario still goes on to the next step.
  ++unanswered_;
  print_(QStringLiteral("   no answer to frame %1 within %2 ms").arg(awaitedFrameId_).arg(options_.ackTimeoutMs));
  pauseTimer_.start(GapBeforeNext());
}

}  // namespace portiva::unitsim
