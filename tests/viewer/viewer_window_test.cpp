// The viewer's window on the offscreen platform: caption and tabs, memos and LEDs fed by the
// receiver's messages, the "All Msg" clearing, the device list shown in the shared table, and the
// settings controls filled from the file without triggering a reconnect.
#include "viewer/viewer_window.h"

#include "common/clock.h"
#include "common/file_utils.h"
#include "common/widgets/devices_panel.h"
#include "common/widgets/log_tab.h"
#include "common/widgets/trans_led.h"
#include "tests/support/device_list_fixture.h"
#include "viewer/password_store.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>
#include <gtest/gtest.h>

namespace portiva {
namespace {

// Each test gets a fresh window over its own temporary directory and a manual clock, so the start
// label and log times are fixed. The members are built in declaration order, so dir_ must come
// before form_, whose constructor reads its path; dir_ is also destroyed last, after the form.
class ViewerWindowTest : public ::testing::Test {
 protected:
  template <typename T>
  T* Child(const char* name) {
    return form_.findChild<T*>(QString::fromLatin1(name));
  }

  QTemporaryDir dir_;
  // The manual clock never advances by itself, so the time the form records at construction is
  // exactly this one, and the AppStarted label must show it.
  TManualClock clock_{QDateTime(QDate(2026, 5, 4), QTime(10, 20, 30))};
  TSessionPasswordStore passwords_{true};
  // The form takes the data directory with a trailing slash and the viewer's own settings file;
  // tests that write "v.ini" into dir_ are writing the file this form reads.
  TForm1 form_{clock_, passwords_, dir_.path() + QLatin1Char('/'), dir_.filePath(QStringLiteral("v.ini"))};
};

TEST_F(ViewerWindowTest, CaptionTabsAndStartState) {
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("Kestrix Vantor Viewer (v3.06.00)"));
  auto* tabs = form_.findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  QStringList captions;
  for (int i = 0; i < tabs->count(); ++i) captions << tabs->tabText(i);
  // The captions are compared exactly, padding spaces included, and in tab order, so reordering or
  // renaming a tab breaks this.
  EXPECT_EQ(captions, (QStringList{"   All Msg   ", "   Imp Msg   ", "   Errors   ", "Command", "Settings", "All Devices"}));
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(Child<QLabel>("PStaticText_SB")->text(), QStringLiteral("unknown"));
  EXPECT_EQ(Child<QLabel>("PStaticText_AppStarted")->text(), QStringLiteral("2026.05.04 10:20:30"));
  EXPECT_FALSE(Child<QLineEdit>("EditLogin")->isEnabled());
  // Every menu item is there; "Get Security Status" is hidden.
  int items = 0;
  // Actions with an empty object name are skipped, so only the named command items count toward
  // the 32.
  for (QAction* a : form_.commandMenu().findChildren<QAction*>()) {
    if (a->objectName().isEmpty()) continue;
    ++items;
    EXPECT_EQ(a->isVisible(), a->objectName() != QLatin1String("Get Security Status")) << a->text().toStdString();
  }
  EXPECT_EQ(items, 32);
}

TEST_F(ViewerWindowTest, MessagesFillMemosAndShowingATabSwitchesItsLedOff) {
  // The error line arrives with a trailing CR LF; the memos show it without, and the same line
  // lands in both the Errors memo and the All memo.
  form_.core().HandleMessage(12, "2026.05.04 10:20:31 bad frame\r\n");
  form_.core().HandleMessage(62, "17");
  EXPECT_EQ(Child<QPlainTextEdit>("PDJXPMemo_Errors")->toPlainText(), QStringLiteral("2026.05.04 10:20:31 bad frame"));
  EXPECT_EQ(Child<QPlainTextEdit>("PDJXPMemo_All_msg")->toPlainText(), QStringLiteral("2026.05.04 10:20:31 bad frame"));
  EXPECT_EQ(Child<QLabel>("PStaticText_RecMsg")->text(), QStringLiteral("17"));
  auto* led = Child<TTransLed>("PTransLED_Errors");
  EXPECT_EQ(led->Colour(), QColor(Qt::red));
  // Index 2 is the Errors tab; showing it turns its LED gray.
  form_.findChild<QTabWidget*>()->setCurrentIndex(2);
  EXPECT_EQ(led->Colour(), QColor(Qt::gray));  // off
}

TEST_F(ViewerWindowTest, MsOnlineShowsTheReceiversOwnIndicator) {
  auto* led = Child<TTransLed>("PTransLED_MSOnline");
  form_.core().HandleMessage(61, "1");  // the receiver's indicator blinks: the station does not answer
  EXPECT_TRUE(led->IsBlinking());
  EXPECT_EQ(led->Colour(), kLedRed);
  form_.core().HandleMessage(61, "0");  // the station answers
  EXPECT_FALSE(led->IsBlinking());
  EXPECT_EQ(led->Colour(), kLedGreen);
}

TEST_F(ViewerWindowTest, AllMsgIsClearedOnlyAboveAThousandLines) {
  auto* all = Child<QPlainTextEdit>("PDJXPMemo_All_msg");
  // A thousand lines is not yet too long, so ClearAllMsgIfLong leaves them; the 1001st line makes
  // the next call replace the memo with a single notice.
  for (int i = 0; i < 1000; ++i) form_.core().HandleMessage(10, "line");
  form_.ClearAllMsgIfLong();
  EXPECT_EQ(all->document()->blockCount(), 1000);
  form_.core().HandleMessage(10, "line");
  form_.ClearAllMsgIfLong();
  EXPECT_EQ(all->toPlainText(), QStringLiteral(" Automatically cleared .."));
  EXPECT_EQ(form_.clearTimer().interval(), 300000);
}

TEST_F(ViewerWindowTest, ATabKeepsItsNewestLinesOnlyUpToItsLimit) {
  QByteArray lines;
  for (int i = 0; i < kLogTabMaxLines + 2; ++i) lines += QByteArray::number(i) + "\r\n";
  form_.core().HandleMessage(12, lines);
  const QTextDocument* errors = Child<QPlainTextEdit>("PDJXPMemo_Errors")->document();
  EXPECT_EQ(errors->blockCount(), kLogTabMaxLines);
  EXPECT_EQ(errors->firstBlock().text(), QStringLiteral("2"));
  EXPECT_EQ(errors->lastBlock().text(), QString::number(kLogTabMaxLines + 1));
}

TEST_F(ViewerWindowTest, DeviceListFillsTheTableAndDeleteRemovesTheRow) {
  form_.core().HandleMessage(110, test::DeviceList({{.unit = 0x20}, {.unit = 0x21, .account = "ab12"}}));
  TDeviceTableModel& model = form_.devicesPanel().model();
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.data(model.index(1, kColAccount)).toString(), QStringLiteral("ab12"));
  // When the table was empty, the first row becomes current.
  EXPECT_EQ(form_.devicesPanel().CurrentUnit(), 0x20);  // first row of a table that was empty
  form_.devicesPanel().view().setCurrentIndex(model.index(1, 0));
  // A unit sorted in ahead moves 0x21 from row 1 to row 2; the selection follows the unit, not the
  // row index.
  form_.core().HandleMessage(110, test::DeviceList({{.unit = 0x1F}, {.unit = 0x20}, {.unit = 0x21}}));
  EXPECT_EQ(form_.devicesPanel().CurrentUnit(), 0x21);  // back to the remembered unit
  form_.core().HandleMessage(110, test::DeviceList({}));
  EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ViewerWindowTest, SettingsFromTheFileFillTheControlsWithoutAnEdit) {
  // The octet 300 makes the address invalid, which the status label reports once linkStatusChanged
  // fires; UseAuth=TRUE enables the password field.
  WriteStringToFile(dir_.filePath(QStringLiteral("v.ini")), "SrvIPPort=300.0.0.1:5\r\nUseAuth=TRUE\r\nLogin=op\r\n");
  QSignalSpy status(&form_.core(), &TViewerCore::linkStatusChanged);
  form_.LoadViewerSettings();
  ASSERT_TRUE(status.wait(1000));
  EXPECT_EQ(Child<QLineEdit>("PDJXPEdit_SrvIPPort")->text(), QStringLiteral("300.0.0.1:5"));
  EXPECT_TRUE(Child<QCheckBox>("chk1")->isChecked());
  EXPECT_TRUE(Child<QLineEdit>("EditPassw")->isEnabled());
  EXPECT_EQ(Child<QLabel>("PStaticText_SB")->text(), QStringLiteral("IP:Port invalid"));
  // Only a user's edit starts the change timer; a later login edit starts it and the label counts
  // down.
  EXPECT_FALSE(form_.core().changeTimer().isActive());  // filling the controls is no edit
  Child<QLineEdit>("EditLogin")->setText(QStringLiteral("op2"));
  EXPECT_EQ(Child<QLabel>("PStaticText_SB")->text(), QStringLiteral("wait 3s. "));
}

}  // namespace
}  // namespace portiva
