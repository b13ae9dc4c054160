/*
 * Checks how FindUnitForUnitZero picks a stored unit for a frame from unit 0000: identity frames
 * by IMEI, event frames by account, with the search text it returns for the log. Each test gets a
 * fresh table holding 0x0012 (kImeiBytes, AB12), 0x0020 (another IMEI, AB12CD34) and 0x0030 (no
 * IMEI, CD34), and may add records before calling Find.
 */
#include "receiver/panel/unit_zero_search.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/receiver/panel/frame_fixtures.h"

namespace portiva {
namespace {

using namespace test;

class UnitZeroSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh table per test, so records added by one test never reach another.
    units_ = std::make_unique<TUnitTable>();
    Known(0x0012, QString::fromLatin1(kImeiBytes), QStringLiteral("AB12"));
    Known(0x0020, QStringLiteral("111111111111111"), QStringLiteral("AB12CD34"));
    Known(0x0030, QString(), QStringLiteral("CD34"));
  }

  // Marks the record either reserved or in use, never both, so a test can tell the two apart.
  void Known(int unit, const QString& imei, const QString& account, bool reserved = false) {
    TUnitStruct& u = (*units_)[unit];
    (reserved ? u.reserved : u.inUse) = 1;
    u.imei = imei;
    u.account = account;
  }

  TUnitZeroMatch Find(const QByteArray& frame, bool cidLineAccount = false) {
    return FindUnitForUnitZero(frame, *units_, cidLineAccount);
  }

  std::unique_ptr<TUnitTable> units_;
};

TEST_F(UnitZeroSearch, FindsAnIdentityFrameByItsImeiAndSaysSo) {
  // The log line shows the IMEI searched for and an empty account, since an identity frame carries
  // no account.
  const TUnitZeroMatch m = Find(AddFrameCrc(Plain(0x22, 0, kImeiBytes + QByteArray::fromHex("010402"))));
  EXPECT_TRUE(m.found);
  EXPECT_EQ(m.unit, 0x0012);
  EXPECT_EQ(m.logText, "Got Unit [0000]. Searching by imei [356938035643809] or account [] in DB.");
}

TEST_F(UnitZeroSearch, TakesTheLowestUnitInUseOrReservedAndSkipsUnitZeroAndFreeRecords) {
  // Unit 0000 and the free 0x0003 share the IMEI but are passed over; reserved 0x0005 is lower
  // than 0x0012, so it wins.
  Known(0x0000, QString::fromLatin1(kImeiBytes), {});
  (*units_)[0x0003].imei = QString::fromLatin1(kImeiBytes);  // free record with a stale IMEI
  Known(0x0005, QString::fromLatin1(kImeiBytes), {}, /*reserved=*/true);
  const TUnitZeroMatch m = Find(AddFrameCrc(Plain(0x20, 0, kImeiBytes)));
  EXPECT_TRUE(m.found);
  EXPECT_EQ(m.unit, 0x0005);
}

TEST_F(UnitZeroSearch, FindsEventFramesByTheirAccount) {
  struct AccountCase {
    const char* name;
    QByteArray frame;
    bool cidLineAccount;
    int unit;  // 0: not found
    const char* account;
  };
  // The last SMS case differs from the one above only in the flag: with it the account searched is
  // CD34, the last four of AB12CD34, which leads to 0x0030 instead of 0x0020.
  const AccountCase cases[] = {
      {"contact ID, short form, lower case", CidEvent(0, "ab12"), false, 0x0012, "AB12"},
      {"contact ID, long form", CidEvent(0, "AB12CD34"), false, 0x0020, "AB12CD34"},
      {"decrypted contact ID has no check byte, so no account", CidEvent(0, "AB12").chopped(1), false, 0, ""},
      {"SMS event, full account", SmsEvent("999999999999999", "AB12CD34"), false, 0x0020, "AB12CD34"},
      {"SMS event, Contact ID line protocol", SmsEvent("999999999999999", "AB12CD34"), true, 0x0030, "CD34"},
      {"account not hexadecimal", CidEvent(0, "AB1G"), false, 0, "AB1G"},
  };
  for (const AccountCase& c : cases) {
    const TUnitZeroMatch m = Find(c.frame, c.cidLineAccount);
    EXPECT_EQ(m.found, c.unit != 0) << c.name;
    if (c.unit != 0) {
      EXPECT_EQ(m.unit, c.unit) << c.name;
    }
    EXPECT_EQ(m.logText, QStringLiteral("Got Unit [0000]. Searching by imei [] or account [%1] in DB.")
                             .arg(QLatin1String(c.account)))
        << c.name;
  }
}

TEST_F(UnitZeroSearch, AnUnknownImeiIsNotFoundAndNoAccountIsTried) {
  // 0x0040's account matches the frame's digits, so a hit here would mean the account was tried
  // after the IMEI failed.
  Known(0x0040, QString(), QStringLiteral("3333"));
  const TUnitZeroMatch m = Find(AddFrameCrc(Plain(0x20, 0, "333333333333333")));
  EXPECT_FALSE(m.found);
}

TEST_F(UnitZeroSearch, ShortAndOtherFramesFindNothing) {
  // Empty, one byte, a header cut to ten bytes, and a whole frame of the unit's Ping type 0x23.
  for (const QByteArray& frame : {QByteArray(), QByteArray("\x22", 1), AddFrameCrc(Plain(0x22, 0).left(10)),
                                  AddFrameCrc(Plain(0x23, 0))}) {
    EXPECT_FALSE(Find(frame).found) << frame.toHex().toStdString();
  }
}

}  // namespace
}  // namespace portiva
