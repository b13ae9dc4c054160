#include "receiver/registry/db_format.h"

#include "common/local_time.h"
#include "tests/support/time_zone.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

// Stored times count wall-clock seconds: files written by older receivers hold no summer-time
// hour, so a summer time must neither gain nor lose an hour on its way through the file.
TEST(DbFormatTest, StoredTimesAreWallClockSecondsFrom2000) {
  const test::ScopedTimeZone zone("Europe/Vilnius");
  const QDateTime summer(QDate(2000, 7, 1), QTime(0, 0));
  EXPECT_EQ(DbSecondsOf(summer), 182u * 86400u);
  EXPECT_EQ(DbTimeOf(182u * 86400u), summer);
  const QDateTime later(QDate(2031, 8, 15), QTime(23, 59, 58));
  EXPECT_EQ(DbTimeOf(DbSecondsOf(later)), later);
  EXPECT_EQ(DbSecondsOf(QDateTime()), 0u);
  EXPECT_EQ(DbTimeBytes(QDateTime(QDate(2000, 1, 1), QTime(0, 1, 2, 900))), QByteArray("\x3E\0\0\0", 4));
}

// A count the clock showed around a change reads back as a real time: one in the spring gap as the
// instant it names in the offset before the change, one in the repeated hour as its first pass.
TEST(DbFormatTest, StoredTimesAroundTheClockChangesReadBackAsRealTimes) {
  for (const test::ZoneChanges& z : test::kZoneChanges) {
    const test::ScopedTimeZone zone(z.zone);
    const quint32 gap = quint32(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC)
                                    .secsTo(QDateTime(z.springDay, z.gapStart.addSecs(30 * 60), Qt::UTC)));
    const QDateTime inGap = DbTimeOf(gap);
    ASSERT_TRUE(inGap.isValid()) << z.zone;
    EXPECT_EQ(inGap.toString("hh:mm"), z.gapStart.addSecs(90 * 60).toString("hh:mm")) << z.zone;
    EXPECT_EQ(DbSecondsOf(inGap), gap + 3600) << z.zone << ": written back as the clock shows it";

    const QDateTime firstPass = LocalDateTime(z.autumnDay, z.repeatStart.addSecs(30 * 60));
    const QDateTime secondPass = firstPass.addSecs(3600);
    EXPECT_EQ(secondPass.time(), firstPass.time()) << z.zone;
    EXPECT_EQ(DbSecondsOf(secondPass), DbSecondsOf(firstPass)) << z.zone;
    EXPECT_EQ(DbTimeOf(DbSecondsOf(secondPass)), firstPass) << z.zone;
  }
}

TEST(DbFormatTest, FieldBytes) {
  EXPECT_EQ(DbImeiBytes(QStringLiteral("000000000000035")), QByteArray("\x23\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(DbImeiBytes(QString()), QByteArray(8, '\0'));
  EXPECT_EQ(DbAccountBytes(QStringLiteral("1A2B")), QByteArray("1A2B\0\0\0\0", 8));
  EXPECT_EQ(DbAccountBytes(QStringLiteral("00000A5F")), QByteArray("00000A5F"));
  EXPECT_EQ(DbLockBytes(0x01020304, 2), QByteArray("\x04\x03\x02\x01\x02", 5));
}

TEST(DbFormatTest, VersionIsTakenFromTheSizeAlone) {
  const std::pair<qint64, DbVersion> cases[] = {
      {400'000, DbVersion::V1},          {2'621'440, DbVersion::V2},
      {2'883'584, DbVersion::V3},        {3'145'728, DbVersion::V4},
      {3'145'729, DbVersion::Unknown},   {0, DbVersion::Unknown}};
  for (const auto& [size, version] : cases) EXPECT_EQ(DbVersionOfSize(size), version) << size;
  EXPECT_THROW(ConvertDbImage(DbVersion::V1, QByteArray(400'001, '\0')), std::runtime_error);
}

}  // namespace
}  // namespace portiva
