// The /metrics page: every sample in the Prometheus text format with its HELP and TYPE lines, its
// values from the receiver's status answer, and without one the samples only that answer has left out.
#include "web/web_metrics.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace portiva {
namespace {

// name -> value; fails the test on a line that is no sample or a sample without HELP and TYPE.
std::map<QString, QString> Samples(const QByteArray& page) {
  // Three tables fill in one pass: the samples by name, the TYPE word each name declares, and the
  // names that have a HELP line. The checks after the loop run only once the whole page is read,
  // so HELP and TYPE lines may sit anywhere on it.
  std::map<QString, QString> samples;
  std::map<QString, QString> types;
  std::set<QString> helped;
  // A sample here is a lowercase name with underscores, one space and a whole number, which may be
  // negative; a label, a timestamp or a fraction makes the line fail.
  static const QRegularExpression kSample(QStringLiteral("^([a-z_]+) (-?[0-9]+)$"));
  // Checked on the raw bytes because SkipEmptyParts in the split below would hide a missing final
  // newline.
  EXPECT_TRUE(page.endsWith('\n'));
  for (const QString& line : QString::fromUtf8(page).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (line.startsWith(QLatin1String("# HELP "))) {
      // In "# HELP name text", section 0 is "#", section 1 is "HELP" and section 2 is the name.
      helped.insert(line.section(QLatin1Char(' '), 2, 2));
    } else if (line.startsWith(QLatin1String("# TYPE "))) {
      // Section 3 onward is the rest of the line, so "# TYPE portiva_web_sessions gauge" stores
      // "gauge".
      types[line.section(QLatin1Char(' '), 2, 2)] = line.section(QLatin1Char(' '), 3);
    } else {
      const QRegularExpressionMatch match = kSample.match(line);
      // Every line that is not HELP or TYPE must be a sample, so any other comment line also fails
      // the test.
      EXPECT_TRUE(match.hasMatch()) << line.toStdString();
      samples[match.captured(1)] = match.captured(2);
    }
  }
  for (const auto& [name, value] : samples) {
    // types[name] inserts an empty string for a name without a TYPE line, and that compares
    // unequal to both "counter" and "gauge".
    EXPECT_TRUE(helped.count(name)) << name.toStdString();
    // Names ending in _total must be counters and all others gauges, e.g.
    // portiva_frames_received_total is a counter and portiva_events_pending is a gauge.
    EXPECT_EQ(types[name], name.endsWith(QLatin1String("_total")) ? QStringLiteral("counter") : QStringLiteral("gauge"))
        << name.toStdString();
  }
  return samples;
}

TEST(WebMetricsTest, TheReceiversStatusAnswerGivesEverySample) {
  TWebMetrics m;
  m.linkUp = true;
  m.unitsInUse = 3;  // the table's count loses to the receiver's own
  m.live = {.received = 1, .sent = 1, .pending = 1, .stationOnline = false};
  // With a status answer its fields win: units in use is 4, not 3; pending is 2, not live's 1; the
  // station link is up although live says offline.
  m.status = TReceiverStatusReport{.framesReceived = 900, .eventsReceived = 120, .commandsSent = 7, .pending = 2,
                                   .oldestPendingSeconds = 35, .stationOnline = true, .viewers = 1, .webClients = 3,
                                   .journalBytes = 65536, .unitsInUse = 4};
  // Sessions and live sockets are not part of the status answer, so they are taken from these
  // fields.
  m.sessions = 2;
  m.liveSockets = 5;
  const std::map<QString, QString> expected{
      {QStringLiteral("portiva_receiver_link_up"), QStringLiteral("1")},
      {QStringLiteral("portiva_units_in_use"), QStringLiteral("4")},
      {QStringLiteral("portiva_frames_received_total"), QStringLiteral("900")},
      {QStringLiteral("portiva_events_received_total"), QStringLiteral("120")},
      {QStringLiteral("portiva_commands_sent_total"), QStringLiteral("7")},
      {QStringLiteral("portiva_events_pending"), QStringLiteral("2")},
      {QStringLiteral("portiva_oldest_pending_event_age_seconds"), QStringLiteral("35")},
      {QStringLiteral("portiva_station_link_up"), QStringLiteral("1")},
      {QStringLiteral("portiva_viewers_connected"), QStringLiteral("1")},
      {QStringLiteral("portiva_web_api_clients_connected"), QStringLiteral("3")},
      {QStringLiteral("portiva_event_journal_bytes"), QStringLiteral("65536")},
      {QStringLiteral("portiva_web_sessions"), QStringLiteral("2")},
      {QStringLiteral("portiva_web_live_sockets"), QStringLiteral("5")},
  };
  // Comparing whole maps means an extra sample fails the test just as a missing one does.
  EXPECT_EQ(Samples(MetricsText(m)), expected);
}

TEST(WebMetricsTest, WithoutAStatusAnswerThePushedCountersServe) {
  TWebMetrics m;
  m.unitsInUse = 3;
  // live.received becomes portiva_events_received_total (10) and live.sent becomes
  // portiva_commands_sent_total (2). Frames received, oldest pending age, viewers, web API clients
  // and journal bytes have no source, so they must be absent.
  m.live = {.received = 10, .sent = 2, .pending = 1, .stationOnline = true};
  const std::map<QString, QString> expected{
      {QStringLiteral("portiva_receiver_link_up"), QStringLiteral("0")},
      {QStringLiteral("portiva_units_in_use"), QStringLiteral("3")},
      {QStringLiteral("portiva_events_received_total"), QStringLiteral("10")},
      {QStringLiteral("portiva_commands_sent_total"), QStringLiteral("2")},
      {QStringLiteral("portiva_events_pending"), QStringLiteral("1")},
      {QStringLiteral("portiva_station_link_up"), QStringLiteral("1")},
      {QStringLiteral("portiva_web_sessions"), QStringLiteral("0")},
      {QStringLiteral("portiva_web_live_sockets"), QStringLiteral("0")},
  };
  EXPECT_EQ(Samples(MetricsText(m)), expected);
}

}  // namespace
}  // namespace portiva
