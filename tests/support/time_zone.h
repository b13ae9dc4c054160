#pragma once
// ScopedTimeZone: a test's stretch of code runs in a named time zone (TZ set and read again), and
// the process's zone comes back afterwards; ZoneChanges: the 2026 clock changes of the zones the
// tests run in. Test thread only: the local time of every thread changes meanwhile.

#include <QDate>
#include <QTime>
#include <QByteArray>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace portiva::test {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = QByteArray(old);
    Set(zone);
  }
  ~ScopedTimeZone() {
    if (old_) {
      Set(old_->constData());
    } else {
      ::unsetenv("TZ");
      ::tzset();
    }
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  static void Set(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  std::optional<QByteArray> old_;
};

// The wall-clock hours of a zone's changes in 2026: the spring gap (the clock jumps from gapStart
// to one hour later) and the autumn repeat (the hour from repeatStart is shown twice).
struct ZoneChanges {
  const char* zone;
  QDate springDay;
  QTime gapStart;
  QDate autumnDay;
  QTime repeatStart;
};

// Three rules: Europe's last Sundays at 01:00 UTC, the United States' second and first Sundays at
// 02:00 local, and the southern hemisphere's October spring and April autumn.
inline const ZoneChanges kZoneChanges[] = {
    {"Europe/London", QDate(2026, 3, 29), QTime(1, 0), QDate(2026, 10, 25), QTime(1, 0)},
    {"America/New_York", QDate(2026, 3, 8), QTime(2, 0), QDate(2026, 11, 1), QTime(1, 0)},
    {"Australia/Sydney", QDate(2026, 10, 4), QTime(2, 0), QDate(2026, 4, 5), QTime(2, 0)},
};

}  // namespace portiva::test
