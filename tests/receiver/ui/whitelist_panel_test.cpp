// The "SMS Whitelist" page over a real whitelist: rows follow the entries, the operator's
// confirmations guard Validate, Remove and Clear, and the filter picks entries by their text.
#include "receiver/ui/whitelist_panel.h"

#include "common/clock.h"
#include "receiver/config/settings.h"
#include "receiver/gsm/sms_whitelist.h"
#include "receiver/gsm/whitelist_format.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/operator_prompts.h"
#include "tests/support/recording_fakes.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace portiva {
namespace {


// Members are built in declaration order, and this order is needed: dataDir_ reads dir_, log_
// needs clock_ and sounds_, whitelist_ needs log_ and settings_, and panel_ needs whitelist_.
// Moving a member above one it uses would hand it an unbuilt object.
class WhitelistPanelTest : public ::testing::Test {
 protected:
  WhitelistPanelTest()
      : dataDir_(dir_.path() + "/"),
        log_(dataDir_, clock_, sounds_, nullptr),
        whitelist_(dataDir_, log_, sounds_, clock_, settings_),
        panel_(whitelist_, sounds_, prompts_, clock_, dataDir_) {
    // Set after construction but before any test body runs. Because confirm starts true, each
    // prompt is answered yes unless a test turns it off.
    settings_.UsePhoneWhitelist = true;
    prompts_.confirm = true;
  }

  QTemporaryDir dir_;
  QString dataDir_;
  TManualClock clock_{QDateTime(QDate(2026, 3, 5), QTime(9, 0))};
  test::RecordingSounds sounds_;
  test::RecordingOperator prompts_;
  TSettings settings_;
  TReceiverLog log_;
  TSmsWhitelist whitelist_;
  TWhitelistPanel panel_;
};

TEST_F(WhitelistPanelTest, NewSenderGetsARowAndValidateAsksFirst) {
  // An unknown sender is refused but still gets an entry. The panel shows that entry at once as a
  // row whose column 4 reads Not authorized.
  EXPECT_FALSE(whitelist_.CheckSmsWhitelist("+37060000001", "12AB", ""));
  ASSERT_EQ(panel_.model().rowCount(), 1);
  EXPECT_EQ(panel_.count().text(), QStringLiteral("1"));
  EXPECT_EQ(panel_.model().index(0, 4).data().toString(), QStringLiteral("Not authorized"));
  // ValidateClick works on the current row, so a row must be selected first.
  panel_.view().setCurrentIndex(panel_.model().index(0, 0));

  // Answering no still records the question but leaves the status unchanged.
  prompts_.confirm = false;
  panel_.ValidateClick();
  EXPECT_EQ(prompts_.questions,
            QStringList{"Phone [+37060000001] - Do You really want to validate this phone for SMS Whitelist?"});
  EXPECT_EQ(whitelist_.Entry(panel_.model().SlotAt(0)).status, kPhoneNotAuthorized);
  prompts_.confirm = true;
  panel_.ValidateClick();
  EXPECT_EQ(whitelist_.Entry(panel_.model().SlotAt(0)).status, kPhoneActive);

  // An entry that needs no validation: sound 1 and the warning, nothing changes.
  panel_.ValidateClick();
  EXPECT_EQ(prompts_.warnings,
            QStringList{"Phone [+37060000001] does not require validation (it is only for unauthorized phones)."});
  EXPECT_TRUE(sounds_.played.contains(1));
}

TEST_F(WhitelistPanelTest, RemoveClearAndFilter) {
  whitelist_.CheckSmsWhitelist("+37060000001", "12AB", "");
  whitelist_.CheckSmsWhitelist("+37060000002", "34CD", "");
  whitelist_.CheckSmsWhitelist("+37060000003", "56EF", "");
  ASSERT_EQ(panel_.model().rowCount(), 3);

  // The filter text matches only the account given to the second sender. Calling FilterTime
  // applies the filter directly.
  panel_.filterEdit().setText(QStringLiteral("34CD"));
  panel_.FilterTime();
  ASSERT_EQ(panel_.model().rowCount(), 1);
  // Remove acts on the one visible row and takes the entry out of the whitelist as well as out of
  // the grid.
  panel_.RemoveClick();
  EXPECT_EQ(panel_.model().rowCount(), 0);
  EXPECT_EQ(whitelist_.FindWhitelistPhone("+37060000002"), -1);

  panel_.filterEdit().clear();
  panel_.FilterTime();
  EXPECT_EQ(panel_.model().rowCount(), 2);
  prompts_.confirm = false;
  panel_.ClearClick();
  EXPECT_EQ(panel_.model().rowCount(), 2);
  prompts_.confirm = true;
  panel_.ClearClick();
  EXPECT_EQ(panel_.model().rowCount(), 0);
  EXPECT_EQ(whitelist_.UsedCount(), 0);
  // The question count is kept so the next call can be shown to add none.
  const int asked = prompts_.questions.size();
  panel_.ClearClick();  // an empty grid asks nothing
  EXPECT_EQ(prompts_.questions.size(), asked);
}

}  // namespace
}  // namespace portiva
