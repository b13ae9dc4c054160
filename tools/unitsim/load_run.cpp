/*
 * Start opens one TUnitLink per unit. Once all of them report connected, the clock restarts and
 * sending begins. With a rate, the 1 ms pacer drives Pace; without one, each unit pings once and
 * OnAnswer sends again on each matching ACK. A single-shot timer then calls Finish, which prints
 * counts and latency and emits finished. Each unit has at most one ping in flight, marked by
 * sentAtNs.
 */
#include "tools/unitsim/load_run.h"

#include "common/frame_format.h"
#include "tools/unitsim/unit_frames.h"

namespace portiva::unitsim {

TLoadRun::TLoadRun(const TUnitSimOptions& options, Printer print, QObject* parent)
    : QObject(parent), options_(options), print_(std::move(print)), units_(size_t(options.units)) {
  pacer_.setTimerType(Qt::PreciseTimer);
  connect(&pacer_, &QTimer::timeout, this, &TLoadRun::Pace);
}

void TLoadRun::Start() {
  print_(QStringLiteral("load: %1 units over %2, %3 for %4 s")
             .arg(options_.units)
             .arg(options_.tcp ? QStringLiteral("TCP") : QStringLiteral("UDP"))
             .arg(options_.rate > 0 ? QStringLiteral("%1 frames/s").arg(options_.rate)
                                    : QStringLiteral("as fast as ACKs come back"))
             .arg(options_.seconds));
  clock_.start();
  for (size_t i = 0; i < units_.size(); ++i) {
    Unit& u = units_[i];
    u.id = options_.unit + int(i);
    u.link = std::make_unique<TUnitLink>(options_.host, options_.port, options_.tcp);
    // The index is captured rather than a reference into the vector; units_ keeps its size after
    // construction.
    connect(u.link.get(), &TUnitLink::frameReceived, this, [this, i](const QByteArray& f) { OnAnswer(units_[i], f); });
    connect(u.link.get(), &TUnitLink::connected, this, [this, i] {
      // The sending phase starts only when the count of connected signals reaches the unit count.
      // The clock restarts here, so rate and latency are measured from that moment.
      if (++connected_ != int(units_.size())) return;
      print_(QStringLiteral("all %1 units connected after %2 ms").arg(connected_).arg(clock_.elapsed()));
      clock_.restart();
      if (options_.rate > 0) {
        pacer_.start(1);
      } else {
        for (Unit& unit : units_) SendPing(unit);
      }
      QTimer::singleShot(options_.seconds * 1000, this, &TLoadRun::Finish);
    });
    connect(u.link.get(), &TUnitLink::failed, this, [this](const QString& why) {
      print_(QStringLiteral("a unit's connection failed: %1").arg(why));
    });
    u.link->Open();
  }
}

// A unit whose ping is unanswered is refused. The frame ID grows with each ping (quint16,
// wrapping), so OnAnswer can match an ACK to the latest ping.
bool TLoadRun::SendPing(Unit& unit) {
  if (unit.sentAtNs >= 0) return false;
  ++unit.frameId;
  unit.sentAtNs = clock_.nsecsElapsed();
  unit.link->Send(SealFrame(PingFrame(unit.id, unit.frameId), options_.cipher));
  ++sent_;
  return true;
}

void TLoadRun::Pace() {
  // Send in 1 ms slices at the requested total rate; a unit with a ping in flight is skipped.
  const double due = double(options_.rate) * double(clock_.nsecsElapsed()) / 1e9 - double(sent_);
  // due is the pings owed so far. For example, at 1000 frames/s, 2.5 ms in with 1 sent, due is
  // 1.5, so one ping goes out and the 0.5 is recomputed next tick. The cap lets a tick reach each
  // unit at most once.
  credit_ = std::min(due, double(units_.size()));
  // next_ persists across ticks, so sending goes round-robin over the units.
  for (size_t tries = 0; credit_ >= 1 && tries < units_.size(); ++tries) {
    if (SendPing(units_[next_])) credit_ -= 1;
    else ++busySkips_;
    next_ = (next_ + 1) % units_.size();
  }
}

void TLoadRun::OnAnswer(Unit& unit, const QByteArray& bytes) {
  const TReceiverFrame f = ReadReceiverFrame(bytes, options_.cipher);
  // Non-ACKs, ACKs arriving with no ping in flight and ACKs for an older frame ID are ignored.
  if (f.type != frame::to_unit::kAck || unit.sentAtNs < 0 || f.frameId != unit.frameId) return;
  latency_.Add(double(clock_.nsecsElapsed() - unit.sentAtNs) / 1e6);
  unit.sentAtNs = -1;
  ++answered_;
  // In as-fast-as-ACKs mode, the unit pings again at once until the run time has passed.
  if (options_.rate == 0 && pacer_.isActive() == false && clock_.elapsed() < options_.seconds * 1000) SendPing(unit);
}

void TLoadRun::Finish() {
  pacer_.stop();
  // The elapsed time counts from the restart made when all units had connected.
  const double seconds = double(clock_.nsecsElapsed()) / 1e9;
  print_(QStringLiteral("sent %1, acknowledged %2 (%3 %)").arg(sent_).arg(answered_).arg(
      sent_ ? 100.0 * double(answered_) / double(sent_) : 0.0, 0, 'f', 1));
  print_(QStringLiteral("%1 frames/s acknowledged").arg(double(answered_) / seconds, 0, 'f', 0));
  print_(QStringLiteral("ACK latency %1").arg(latency_.Summary()));
  if (busySkips_ > 0) print_(QStringLiteral("(%1 sends postponed: unit still waiting for its ACK)").arg(busySkips_));
  // The run counts as ok when at least one ping was acknowledged.
  emit finished(answered_ > 0);
}

}  // namespace portiva::unitsim
