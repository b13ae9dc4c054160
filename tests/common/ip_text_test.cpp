/*
 * Checks the IPv4 text helpers: a lenient packer into a 32-bit value, a strict reader of plain
 * dotted text, the reverse formatting, the address check and the split of address:port text. The
 * lenient and strict readers differ on junk. IPToInt reads what it can. ReadDottedIPv4 refuses
 * anything but four decimal parts of 0 to 255 separated by dots, with no leading zeros or blanks.
 */
#include "common/ip_text.h"

#include <gtest/gtest.h>

namespace portiva {
namespace {

TEST(IPToInt, PacksPartsMostSignificantFirstAndToleratesJunk) {
  struct Case {
    const char* text;
    quint32 expected;
  };
  const Case cases[] = {
      {"192.168.1.10", 0xC0A8010Au},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"1.2.x.4", 0x01020004u},  // a part that is no number counts as 0
      {"1.2.300.4", 0x01022C04u},  // 300 is cut to its low 8 bits (44)
      {"10.0", 0x0A000000u},       // missing parts count as 0
      {"1.2.3.4.5", 0x01020304u},  // parts after the fourth are not read
      {"007.08.9.0010", 0x0708090Au},
      {" 1.2.3.4", 0x01020304u},
      {"1..3.4", 0x01000304u},
      {"", 0u},
  };
  for (const Case& c : cases) EXPECT_EQ(IPToInt(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(ReadDottedIPv4, TakesOnlyPlainDottedTextAsTheSystemPrintsIt) {
  struct Case {
    const char* text;
    bool plain;
    quint32 value;
  };
  const Case cases[] = {{"192.168.1.20", true, 0xC0A80114u}, {"0.0.0.0", true, 0u},
                        {"255.255.255.255", true, 0xFFFFFFFFu}, {"256.1.1.1", false, 0},
                        {"1.2.3.256", false, 0}, {"01.2.3.4", false, 0},
                        {" 1.2.3.4", false, 0}, {"1.2.3", false, 0},
                        {"1.2.3.4.5", false, 0}, {"1..3.4", false, 0},
                        {"1.2.3.", false, 0}, {"1.2.3.4 ", false, 0},
                        {"::1", false, 0}, {"", false, 0}};
  for (const Case& c : cases) {
    quint32 value = 0;
    EXPECT_EQ(ReadDottedIPv4(QString::fromLatin1(c.text), value), c.plain) << c.text;
    // The value is compared only for accepted text, so what a refusal leaves in it is not checked.
    if (c.plain) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(IntToIP, RoundTripsWithIPToInt) {
  EXPECT_EQ(IntToIP(0xC0A8010Au), QStringLiteral("192.168.1.10"));
  EXPECT_EQ(IntToIP(0u), QStringLiteral("0.0.0.0"));
  // Packing the formatted text gives back the low, high and loopback values.
  for (const quint32 v : {0x01020304u, 0xFFFFFFFFu, 0x7F000001u}) EXPECT_EQ(IPToInt(IntToIP(v)), v);
}

TEST(IsValidIP, AcceptsFourDecimalPartsUpTo255) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Unlike ReadDottedIPv4, IsValidIP trims blanks and accepts a part after the fourth. Each of the
  // first four parts must still be plain decimal digits up to 255, with no sign.
  const Case cases[] = {
      {"10.0.0.1", true},
      {"  10.0.0.1  ", true},  // blanks around are trimmed
      {"1.2.3.4.5", true},     // what follows the fourth "." is not examined
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"192.168.1.256", false},
      {"10.0.0", false},
      {"10.0..1", false},
      {"10.0.0.-1", false},
      {"10.0.0.+1", false},
      {"10.0.0.1x", false},
      {"10.0.0. 1", false},
      {"a.b.c.d", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidIP(QString::fromLatin1(c.text)), c.valid) << c.text;
}

TEST(SplitIPPort, SplitsAtTheFirstColonAndChecksBothHalves) {
  struct Case {
    const char* text;
    const char* address;
    int port;
    bool valid;
  };
  // Address and port are filled in even when the result is invalid. The port must be 1 to 65535
  // and the address must pass IsValidIP. A second colon or a port that is not a number leaves the
  // port 0, and blanks around the whole text are trimmed.
  const Case cases[] = {
      {"127.0.0.1:20000", "127.0.0.1", 20000, true},
      {" 10.1.2.3:1 ", "10.1.2.3", 1, true},
      {"10.1.2.3:65535", "10.1.2.3", 65535, true},
      {"10.1.2.3:0", "10.1.2.3", 0, false},
      {"10.1.2.3:65536", "10.1.2.3", 65536, false},
      {"10.1.2.3:port", "10.1.2.3", 0, false},
      {"10.1.2.3", "10.1.2.3", 0, false},  // no colon: no port
      {"10.1.2.3:80:90", "10.1.2.3", 0, false},
      {"300.1.2.3:80", "300.1.2.3", 80, false},
      {"", "", 0, false},
  };
  for (const Case& c : cases) {
    const TIpPort r = SplitIPPort(QString::fromLatin1(c.text));
    EXPECT_EQ(r.address, QString::fromLatin1(c.address)) << c.text;
    EXPECT_EQ(r.port, c.port) << c.text;
    EXPECT_EQ(r.valid, c.valid) << c.text;
  }
}

TEST(IsValidIPPort, NeedsAValidAddressAndAPortInsideTheRange) {
  EXPECT_TRUE(IsValidIPPort(QStringLiteral("127.0.0.1"), 3369));
  EXPECT_FALSE(IsValidIPPort(QStringLiteral("127.0.0.1"), 0));
  EXPECT_FALSE(IsValidIPPort(QStringLiteral("127.0.0.1"), -1));
  EXPECT_FALSE(IsValidIPPort(QStringLiteral("127.0.0.1"), 65536));
  // A host name is refused, so only numeric addresses pass.
  EXPECT_FALSE(IsValidIPPort(QStringLiteral("localhost"), 3369));
}

}  // namespace
}  // namespace portiva
