/*
 * Table tests of isPackValid. For each frame type they show which fields it checks: the Contact ID
 * time, account and digits, the IMEI, the GSM level, the device type and name characters, and the
 * SIM number and ICCIDs. Other types are only held to a length of at least 8 bytes. A second test
 * cuts frames to every length in buffers of exactly that size. A read past the end then shows up
 * under the address sanitizer.
 */
#include "receiver/panel/frame_content_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/receiver/panel/frame_fixtures.h"

namespace portiva {
namespace {

using namespace test;

// A row: the name printed on failure, the frame and the expected verdict.
struct ContentCase {
  const char* name;
  QByteArray frame;
  bool valid;
};

TEST(isPackValid, ChecksTheFieldsOfEachType) {
  const QByteArray iccid = "8937201012345678901F";  // 20 hex characters
  const ContentCase cases[] = {
      {"cid short form", CidEvent(1, "AB12"), true},
      {"cid long form, lower-case account", CidEvent(1, "ab12cd34"), true},
      {"cid qualifier 3", CidEvent(1, "AB12", "340113001"), true},
      {"cid qualifier 2", CidEvent(1, "AB12", "240113001"), false},
      {"cid digit not decimal", CidEvent(1, "AB12", "1181130A1"), false},
      {"cid account not hex", CidEvent(1, "AB1G"), false},
      {"cid month 13", CidEvent(1, "AB12", "118113001", QByteArray::fromHex("180D050E0709")), false},
      {"cid 29 February 2023", CidEvent(1, "AB12", "118113001", QByteArray::fromHex("17021D000000")), false},
      {"cid hour 24", CidEvent(1, "AB12", "118113001", QByteArray::fromHex("180105180000")), false},
      {"cid unit byte 0x10", AddFrameCrc(QByteArray(CidEvent(1, "AB12")).replace(5, 1, "\x10").chopped(1)),
       false},
      {"identity ping", AddFrameCrc(Plain(0x22, 1, kImeiBytes + QByteArray::fromHex("010402"))), true},
      {"identity ping, IMEI with a letter",
       AddFrameCrc(Plain(0x22, 1, QByteArray("35693803564380A") + QByteArray::fromHex("010402"))), false},
      {"ping, unit byte 0x10", AddFrameCrc(Plain(0x23, 1).replace(5, 1, "\x10")), false},
      {"GSM level 4", AddFrameCrc(Plain(0x25, 1, "\x04")), true},
      {"GSM level 5", AddFrameCrc(Plain(0x25, 1, "\x05")), false},
      {"GSM level missing", Plain(0x25, 1), false},
      {"device info", DeviceInfo(1, 16, "Hub_2 a-b"), true},
      {"device info, empty name", DeviceInfo(1, 5, ""), true},
      {"device info, name cut at NUL", DeviceInfo(1, 20, QByteArray("Ok\0!!", 5)), true},
      {"device info, dot in name", DeviceInfo(1, 5, "a.b"), false},
      {"device info, type 6", DeviceInfo(1, 6, "Hub"), false},
      {"device info, cut before type", DeviceInfo(1, 5, "Hub").left(26), false},
      {"GSM info, blanks around 19-character ICCIDs",
       GsmInfo(1, 2, " 893720101234567890F", "893720101234567890F\r"), true},
      {"GSM info, SIM 3", GsmInfo(1, 3, iccid, iccid), false},
      {"GSM info, 18-character ICCID", GsmInfo(1, 1, iccid, "893720101234567890  "), false},
      {"GSM info, ICCID not hex", GsmInfo(1, 1, "8937201012345678901G", iccid), false},
      {"GSM info, cut in second ICCID", GsmInfo(1, 1, iccid, iccid).left(40), false},
      {"unit-number request is never checked", AddFrameCrc(Plain(0x20, 1).replace(4, 4, "\xFF\xFF\xFF\xFF")),
       true},
      {"unchecked type with an 8-byte frame", Plain(0x0A, 1), true},
      {"7 bytes", Plain(0x20, 1).left(7), false},
      {"empty", QByteArray(), false},
  };
  // Streaming the row name makes a failure point at its case.
  for (const ContentCase& c : cases) EXPECT_EQ(isPackValid(c.frame), c.valid) << c.name;
}

TEST(isPackValid, RejectsEveryPrefixThatCutsACheckedField) {
  // The content check runs before the size check, so it meets frames of any length. Each prefix is
  // its own allocation of exactly n bytes, for the address sanitizer to catch a read past its end.
  struct Prefixes {
    QByteArray full;
    int shortestValid;  // the checked fields end here
  };
  // Worked ends: CID long form 8 header + 6 time + 8 account = 22, digits to 30, so 31; device
  // info 8 + 15 IMEI + 3 firmware = 26, type byte makes 27; GSM info 8 + 1 SIM + 20 + 19 = 48; GSM
  // level 8 + 1 = 9.
  const Prefixes cases[] = {
      {CidEvent(1, "AB12CD34"), 31},  // long form: digits at 22..30
      {DeviceInfo(1, 5, "Hub"), 27},   // device type at 26; the name may be cut
      {GsmInfo(1, 1, "8937201012345678901F", "8937201012345678901F"), 48},  // 19 characters suffice
      {AddFrameCrc(Plain(0x25, 1, "\x01")), 9},
  };
  for (const Prefixes& c : cases) {
    // n runs up to and including the full size, so the whole frame with its check byte is tested
    // as well.
    for (int n = 0; n <= c.full.size(); ++n) {
      // At least one byte is allocated even for n = 0; the view passed on still has length n.
      std::unique_ptr<char[]> exact(new char[std::max(n, 1)]);
      std::copy_n(c.full.constData(), n, exact.get());
      // Every length from shortestValid up passes, including the one without the check byte (9 of
      // 10 for the GSM level), so the check byte plays no part here.
      EXPECT_EQ(isPackValid(QByteArrayView(exact.get(), n)), n >= c.shortestValid)
          << "type " << int(c.full[0]) << " cut to " << n;
    }
  }
}

}  // namespace
}  // namespace portiva
