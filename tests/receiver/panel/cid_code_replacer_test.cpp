// Event-code replacements of Resources/app_settings.dat.
#include "receiver/panel/cid_code_replacer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/file_utils.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "tests/receiver/panel/frame_fixtures.h"

namespace portiva {
namespace {

// Fixture with a real receiver log in a temporary data directory, so the replacement notices the
// replacer writes through it can be collected in lines_.
class CidCodeReplacerTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, and log_ takes dataDir_, clock_ and sounds_ while
  // replacer_ takes log_; moving a field above the ones it uses would pass an unconstructed
  // object.
  CidCodeReplacerTest() : log_(dataDir_, clock_, sounds_, nullptr), replacer_(log_) {
    // Only the text of each viewer line is kept; the int argument is ignored.
    QObject::connect(&log_, &TReceiverLog::viewerLine, [this](const QString& line, int) { lines_ << line; });
  }

  QTemporaryDir dir_;
  QString dataDir_ = dir_.path() + QStringLiteral("/");
  TManualClock clock_{QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))};
  TNoEventSounds sounds_;
  TReceiverLog log_;
  TCidCodeReplacer replacer_;
  QStringList lines_;
};

TEST_F(CidCodeReplacerTest, LastMatchingLineWinsWithoutChainingAndWrongLengthsAreIgnored) {
  const QString file = dataDir_ + QStringLiteral("Resources/app_settings.dat");
  WriteStringToFile(file,
                    "other_setting=1\r\n"
                    "replace_cid_code=130=131\r\n"
                    "replace_cid_code=131=999\r\n"    // no chaining: 130 stays 131... until the next line
                    "replace_cid_code=130=132\r\n"    // the later line for 130 wins
                    "replace_cid_code=140=14\r\n"     // two characters: ignored
                    "replace_cid_code=140=1400\r\n"   // four characters: ignored
                    "REPLACE_CID_CODE=150=151\r\n");  // case-sensitive
  // Two accepted lines name code 130, and lines_ later holds two notices in file order, [130] ->
  // [131] and then [130] -> [132], so each accepted line is reported as it is read and the later
  // one overrides the earlier.
  replacer_.Load(file);
  EXPECT_EQ(replacer_.ReplaceCidCode(QStringLiteral("130")), QStringLiteral("132"));
  EXPECT_EQ(replacer_.ReplaceCidCode(QStringLiteral("140")), QStringLiteral("140"));
  EXPECT_EQ(replacer_.ReplaceCidCode(QStringLiteral("150")), QStringLiteral("150"));
  // Lookup compares the whole code, so "13" is not caught by the rule for "130".
  EXPECT_EQ(replacer_.ReplaceCidCode(QStringLiteral("13")), QStringLiteral("13"));  // prefix of 130 only
  ASSERT_GE(lines_.size(), 2);
  EXPECT_TRUE(lines_[0].endsWith(QStringLiteral("Auto CID Event Code replacement: [130] -> [131]")));
  EXPECT_TRUE(lines_[1].endsWith(QStringLiteral("Auto CID Event Code replacement: [130] -> [132]")));
}

// Without the file, codes come back unchanged and no notice is written to the log.
TEST_F(CidCodeReplacerTest, MissingFileMeansNoReplacements) {
  replacer_.Load(dataDir_ + QStringLiteral("Resources/app_settings.dat"));
  EXPECT_EQ(replacer_.ReplaceCidCode(QStringLiteral("130")), QStringLiteral("130"));
  EXPECT_TRUE(lines_.isEmpty());
}

}  // namespace
}  // namespace portiva
