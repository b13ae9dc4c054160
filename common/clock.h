#pragma once
// The time source of the programs: production code asks a TClock, tests pass a TManualClock.
// Not thread-safe; owned by whoever creates it and borrowed by the objects it is passed to.

#include <QDateTime>

namespace portiva {

class TClock {
 public:
  virtual ~TClock() = default;
  virtual QDateTime now() const = 0;  // local time
};

class TSystemClock final : public TClock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class TManualClock final : public TClock {
 public:
  explicit TManualClock(QDateTime start) : now_(std::move(start)) {}
  QDateTime now() const override { return now_; }
  void set(const QDateTime& t) { now_ = t; }
  void advanceMs(qint64 ms) { now_ = now_.addMSecs(ms); }

 private:
  QDateTime now_;
};

}  // namespace portiva
