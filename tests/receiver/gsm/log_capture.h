#pragma once
// Test helper: a real TReceiverLog over a temporary folder whose lines are recorded without their
// time stamps, split by where they went (system view, important, errors, every system-log line).

#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include "common/clock.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace portiva::test {

class LogCapture {
 public:
  LogCapture(const QString& dataDir, const TClock& clock, TReceiverLog::AccountOf accountOf = nullptr)
      : log(dataDir, clock, sounds, std::move(accountOf)) {
    QObject::connect(&log, &TReceiverLog::systemMemoLine, [this](const QString& l) { Keep(display, l); });
    QObject::connect(&log, &TReceiverLog::importantMemoLine, [this](const QString& l) { Keep(important, l); });
    QObject::connect(&log, &TReceiverLog::errorMemoLine, [this](const QString& l) { Keep(errors, l); });
    QObject::connect(&log, &TReceiverLog::viewerLine, [this](const QString& l, int) { Keep(all, l); });
  }

  void Clear() {
    display.clear();
    important.clear();
    errors.clear();
    all.clear();
  }

  TNoEventSounds sounds;
  TReceiverLog log;
  QStringList display;    // LogDisplay (and the display copy of important and error lines)
  QStringList important;  // LogImportant
  QStringList errors;     // LogError / ReportError
  QStringList all;        // every system-log line, LogSystem of kind 0 included

 private:
  static void Keep(QStringList& list, const QString& line) {
    static const QRegularExpression stamp(
        QStringLiteral("^(\\r\\n)?(\\[[^\\]]*\\] |\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d - )"));
    if (!line.isEmpty()) list << QString(line).remove(stamp);
  }
};

}  // namespace portiva::test
