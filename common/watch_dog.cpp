#include "common/watch_dog.h"

namespace portiva {

namespace {

// Precise timers never fire early, so a watchdog never cuts an interval short.
void SetUpOneShot(QTimer& timer, int intervalMs) {
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(intervalMs);
}

}  // namespace

TKeyedTimers::TKeyedTimers(int intervalMs, QObject* parent) : QObject(parent), intervalMs_(intervalMs) {}

TKeyedTimers::~TKeyedTimers() = default;

void TKeyedTimers::Start(const QString& key) {
  const QString folded = key.toCaseFolded();
  auto it = entries_.find(folded);
  if (it == entries_.end()) {
    auto timer = std::make_unique<QTimer>();
    SetUpOneShot(*timer, intervalMs_);
    QTimer* const raw = timer.get();
    connect(raw, &QTimer::timeout, this, [this, folded, raw] { OnTimerExpired(folded, raw); });
    it = entries_.emplace(folded, Entry{key, std::move(timer)}).first;
  }
  it->second.timer->start();
}

void TKeyedTimers::Stop(const QString& key) { entries_.erase(key.toCaseFolded()); }

void TKeyedTimers::Clear() { entries_.clear(); }

bool TKeyedTimers::IsListed(const QString& key) const { return entries_.count(key.toCaseFolded()) != 0; }

void TKeyedTimers::OnTimerExpired(const QString& folded, QTimer* timer) {
  const auto it = entries_.find(folded);
  if (it == entries_.end() || it->second.timer.get() != timer) return;
  const QString key = it->second.key;
  // This runs inside the timer's own signal: let the event loop free it, and let it outlive the
  // helper should the handler below destroy the helper.
  it->second.timer.release()->deleteLater();
  entries_.erase(it);
  Expired(key);  // last: the handler may destroy this helper
}

TSimpleWatchDog::TSimpleWatchDog(int intervalMs, QObject* parent) : QObject(parent) {
  SetUpOneShot(timer_, intervalMs);
  connect(&timer_, &QTimer::timeout, this, &TSimpleWatchDog::timeout);
}

void TSimpleWatchDog::Restart() { timer_.start(); }

void TSimpleWatchDog::Stop() { timer_.stop(); }

}  // namespace portiva
