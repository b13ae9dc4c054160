// The journal's sync thread on real files: every request is answered by a sync that began after
// it, in order, and a log that cannot be synced is reported with its name, never as synced.
#include "receiver/station/journal_sync_thread.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace portiva {
namespace {

struct Reports {
  std::mutex mutex;
  std::vector<quint64> tickets;
  std::vector<bool> ok;
};

TEST(JournalSyncThreadTest, RequestsAreAnsweredInOrderAndWaitEndsWithTheirSync) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Events.db"));
  QFile wal(path + QStringLiteral("-wal"));
  ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
  Reports reports;
  quint64 last = 0;
  {
    TJournalSyncThread thread(path, [&](quint64 ticket, bool ok, const QString&) {
      std::lock_guard lock(reports.mutex);
      reports.tickets.push_back(ticket);
      reports.ok.push_back(ok);
    });
    for (int i = 0; i < 20; ++i) {
      wal.write("frame");
      wal.flush();
      last = thread.Request(false);
    }
    QString error;
    EXPECT_TRUE(thread.Wait(last, &error)) << error.toStdString();
  }
  std::lock_guard lock(reports.mutex);
  ASSERT_FALSE(reports.tickets.empty());
  EXPECT_EQ(reports.tickets.back(), last);
  for (size_t i = 1; i < reports.tickets.size(); ++i) EXPECT_LT(reports.tickets[i - 1], reports.tickets[i]);
  for (bool ok : reports.ok) EXPECT_TRUE(ok);
}

TEST(JournalSyncThreadTest, ALogThatCannotBeSyncedIsReportedAsFailed) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Events.db"));  // no log beside it
  bool reportedOk = true;
  TJournalSyncThread thread(path, [&](quint64, bool ok, const QString&) { reportedOk = ok; });
  QString error;
  EXPECT_FALSE(thread.Wait(thread.Request(false), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("Events.db-wal"))) << error.toStdString();
  EXPECT_FALSE(reportedOk);
}

}  // namespace
}  // namespace portiva
