// The main window over the whole receiver, built as the program builds it, in a temporary data folder: log tabs and LEDs, the
// System Log clearing, the devices table over the loaded units, the sounds' rule, the popups.
#include "receiver/ui/main_window.h"

#include "common/clock.h"
#include "common/file_utils.h"
#include "common/widgets/devices_panel.h"
#include "common/widgets/trans_led.h"
#include "receiver/app/receiver_app.h"
#include "receiver/app/receiver_core.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/panel/receiver_status.h"
#include "receiver/panel/unit_commands.h"
#include "receiver/registry/moxar_devices.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"
#include "receiver/station/ms_station_link.h"
#include "receiver/ui/command_popup.h"
#include "receiver/ui/firmware_notice.h"
#include "receiver/ui/unit_command_menu.h"
#include "receiver/ui/wav_event_sounds.h"
#include "receiver/ui/window_registry_hooks.h"
#include "tests/receiver/panel/frame_fixtures.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QtEndian>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace portiva {
namespace {

// Fixture that builds a TReceiverApp and a TMainWindow over a fresh temporary folder, with one
// manual clock and a silent sounds object, and resets the global settings around each test.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are global, so values left by an earlier test are cleared before this folder's
    // file is written.
    ResetSettings();
    dataDir_ = dir_.path() + QStringLiteral("/");
    // The settings file must exist before Start reads it from dataDir_; every listener port in it
    // is set to 0.
    WriteStringToFile(dataDir_ + QStringLiteral("appSettings.ini"),
                      "[ReceiverSettings]\nTcpUdpSrvPort=0\n[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n");
  }
  void TearDown() override {
    // The window was built over the app's core and links, so it is destroyed first, then the app,
    // then the global settings.
    window_.reset();
    app_.reset();
    ResetSettings();
  }

  // In the program's order: the window comes before the start, the parts are attached after it.
  TMainWindow& Start(bool expectStarted = true) {
    // expectStarted lets a test start over a broken data folder and still get a window to inspect.
    app_ = std::make_unique<TReceiverApp>(dataDir_, clock_, sounds_);
    window_ = std::make_unique<TMainWindow>(app_->core(), nullptr, &clock_);
    // The window exists before Start, so the lines logged during start-up already reach its tabs,
    // as the start-up tests below check.
    EXPECT_EQ(app_->Start(), expectStarted);
    // The parts are attached only once Start has returned, and OnCoreStarted comes after all of
    // them; MsOnlineBlinksFromStartUpUntilTheFirstAnswer relies on the station link already being
    // attached by then.
    window_->AttachStationLink(app_->stationLink());
    window_->AttachGsmModem(app_->gsm().modem());
    window_->AttachWhitelist(app_->gsm().whitelist());
    window_->OnCoreStarted();
    return *window_;
  }
  TReceiverCore& core() { return app_->core(); }

  QTemporaryDir dir_;
  QString dataDir_;
  // A fixed manual time makes log time stamps and expiry times such as the pending ID change below
  // repeatable.
  TManualClock clock_{QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))};
  TNoEventSounds sounds_;
  std::unique_ptr<TReceiverApp> app_;
  std::unique_ptr<TMainWindow> window_;
};

// Important and error lines end with " - text", command lines with "] text", and the system log
// gets a copy; the Important and Errors LEDs blink until their own tab is shown.
TEST_F(MainWindowTest, LogLinesReachTheirTabsAndLedsBlinkUntilTheTabIsShown) {
  TMainWindow& w = Start();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Kestrix Vantor (V3.07.3.00)"));
  core().log().LogImportant(QStringLiteral("Alarm from unit"));
  core().log().LogError(QStringLiteral("Something failed"));
  core().log().LogCommand(QStringLiteral("Get Ping"));
  EXPECT_TRUE(w.memo(TMainWindow::kImpMsg).toPlainText().endsWith(QStringLiteral(" - Alarm from unit")));
  EXPECT_TRUE(w.memo(TMainWindow::kErrors).toPlainText().endsWith(QStringLiteral(" - Something failed")));
  EXPECT_TRUE(w.memo(TMainWindow::kCommand).toPlainText().endsWith(QStringLiteral("] Get Ping")));
  EXPECT_TRUE(w.memo(TMainWindow::kSystemLog).toPlainText().contains(QStringLiteral("] Alarm from unit")));
  EXPECT_TRUE(w.importantLed().IsBlinking());
  EXPECT_TRUE(w.errorsLed().IsBlinking());
  // Showing the Important tab stops only its own LED; the Errors LED keeps blinking until its tab
  // is shown too.
  w.pages().setCurrentIndex(TMainWindow::kImpMsg);
  EXPECT_FALSE(w.importantLed().IsBlinking());
  EXPECT_TRUE(w.errorsLed().IsBlinking());
  w.pages().setCurrentIndex(TMainWindow::kErrors);
  EXPECT_FALSE(w.errorsLed().IsBlinking());
}

TEST_F(MainWindowTest, SystemLogIsClearedAboveAThousandLinesOnly) {
  TMainWindow& w = Start();
  QPlainTextEdit& memo = w.memo(TMainWindow::kSystemLog);
  // Start-up lines are cleared first, so the memo holds exactly kSystemMemoMaxLines lines.
  memo.clear();
  for (int i = 0; i < TMainWindow::kSystemMemoMaxLines; ++i) memo.appendPlainText(QStringLiteral("line %1").arg(i));
  emit core().housekeepingTick();
  // At exactly the limit of 1000 the housekeeping tick leaves the memo alone; one more line takes
  // it over, and the next tick replaces everything with the single cleared notice.
  EXPECT_EQ(memo.blockCount(), 1000);
  memo.appendPlainText(QStringLiteral("one more"));
  emit core().housekeepingTick();
  EXPECT_EQ(memo.toPlainText(), QStringLiteral(" Automatically cleared ..\n"));
}

TEST_F(MainWindowTest, DevicesTableShowsTheLoadedUnitsAndNewOnes) {
  // Two units in the database before start-up.
  {
    // A separate core writes two units into the same data folder and shuts down, so the app
    // started below finds them in its database.
    TReceiverCore first(dataDir_, clock_, sounds_);
    ASSERT_TRUE(first.Start());
    for (int unit : {0x12, 0x34}) {
      first.database().FirstMessage(unit);
      first.units()[unit].channel = kChannelUdp;
      // The UDP channel is written into field 3 of the unit's stored record as well as into the
      // in-memory unit.
      first.database().WriteUnitField(unit, 3, QByteArray(1, char(kChannelUdp)));
    }
    first.Shutdown();
  }
  // The first core ran on the global settings; they are reset so the app starts from the file
  // alone.
  ResetSettings();
  TMainWindow& w = Start();
  TDevicesPanel* panel = w.devicesPanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->model().rowCount(), 2);
  // Row 1 holds unit 0x34, shown as four hex digits.
  EXPECT_EQ(panel->model().index(1, 0).data().toString(), QStringLiteral("0034"));
  // The trailing space in the filter text still matches unit 0034; calling FilterTime directly
  // applies the filter without waiting.
  panel->filterEdit().setText(QStringLiteral("0034 "));
  panel->FilterTime();
  ASSERT_EQ(panel->model().rowCount(), 1);
  EXPECT_EQ(panel->model().UnitAt(0), 0x34) << "search texts were made for the loaded units";

  // A unit created later joins through the registry hooks, with the table's next batch.
  w.registryHooks().AddUnitRow(0x50);
  // The new row comes with the model's next batch, so the check waits on the event loop.
  QTRY_COMPARE(panel->model().rowCount(), 2);
}

TEST_F(MainWindowTest, CommandPopupListsAndClearsRememberedCommands) {
  TMainWindow& w = Start();
  core().database().FirstMessage(7);
  // Each remembered command is "caption=code"; the popup lists only the caption, so item 1 reads
  // "Set Time".
  core().units()[7].commandBuffer = QStringList{"Get Ping=0x24", "Set Time=0x2A"};
  TCommandPopup* popup = w.commandPopup();
  ASSERT_NE(popup, nullptr);
  popup->ShowUnitCommands(7, QRect(500, 300, 29, 20));
  EXPECT_EQ(popup->list().count(), 2);
  EXPECT_EQ(popup->list().item(1)->text(), QStringLiteral("Set Time"));
  // The popup's left edge is 145 pixels left of the cell rectangle's left edge, level with its
  // top.
  EXPECT_EQ(popup->pos(), QPoint(500 - 145, 300));
  popup->btnClearClick();
  EXPECT_TRUE(core().units()[7].commandBuffer.isEmpty());
  EXPECT_FALSE(popup->isVisible());
  // A second show over the now empty buffer.
  popup->ShowUnitCommands(7, QRect(0, 0, 1, 1));
  popup->btnClearClick();  // already empty: just closes
  EXPECT_FALSE(popup->isVisible());
}

TEST_F(MainWindowTest, FirmwareNoticeOnlyWithLinesAndWhitelistTabFollowsTheSetting) {
  TMainWindow& w = Start();
  // An empty list hides the notice, a non-empty one shows it titled "Change FirmWare", and a later
  // empty list hides it again.
  w.ShowFirmwareNotice({});
  EXPECT_FALSE(w.firmwareNotice().isVisible());
  w.ShowFirmwareNotice({"1. [Unit 0001][Account 1234] - [fw: 1.4.2]"});
  EXPECT_TRUE(w.firmwareNotice().isVisible());
  EXPECT_EQ(w.firmwareNotice().windowTitle(), QStringLiteral("Change FirmWare"));
  w.ShowFirmwareNotice({});  // the unit was updated: the notice goes
  EXPECT_FALSE(w.firmwareNotice().isVisible());

  // The SMS whitelist tab stays hidden until UsePhoneWhitelist is set and ApplyWindowSettings
  // rereads the settings.
  EXPECT_FALSE(w.pages().isTabVisible(TMainWindow::kSmsWhitelist));
  core().settings().UsePhoneWhitelist = true;
  w.ApplyWindowSettings();
  EXPECT_TRUE(w.pages().isTabVisible(TMainWindow::kSmsWhitelist));
  // No modem is connected here, so the GSM label reads "Not connected".
  EXPECT_EQ(w.gsmStatus().text(), QStringLiteral("Not connected"));
}

TEST_F(MainWindowTest, StartUpLinesAndImportedDevicesShowInTheWindow) {
  // A DEVICES.csv with kMoxarHeader and one row is in place before Start, so start-up imports it;
  // the row's third field, 300, is the unit that appears in the table.
  WriteStringToFile(dataDir_ + QStringLiteral("DEVICES.csv"),
                    QByteArray(kMoxarHeader) + "\r\n" +
                        "\"1\",\"2\",\"300\",\"SMS\",\"+37060000001\",\"\",\"\",\"0\",\"\",\"0\",\"0\",\"0\","
                        "\"0\",\"1\",\"2026-03-05 10:00:00\",\"2025-01-01 00:00:00\"\r\n");
  TMainWindow& w = Start();
  const QString log = w.memo(TMainWindow::kSystemLog).toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("] Application started.. [V3.07.3.00]"))) << "start-up lines are shown";
  EXPECT_TRUE(log.contains(QStringLiteral("] Finished loading Moxar database.")));
  ASSERT_NE(w.devicesPanel(), nullptr);
  ASSERT_EQ(w.devicesPanel()->model().rowCount(), 1);
  EXPECT_EQ(w.devicesPanel()->model().UnitAt(0), 300);
  // The import marks both the devices and the device info as changed.
  EXPECT_TRUE(core().status().DevicesChanged());
  EXPECT_TRUE(core().status().DeviceInfoChanged());
}

TEST_F(MainWindowTest, FailedStartShowsItsErrorLinesOnceAndNoTable) {
  // A 1000-byte database file makes Start fail with the invalid size error.
  WriteStringToFile(dataDir_ + QStringLiteral("Portiva.db"), QByteArray(1000, '\0'));
  Start(false);
  const QString log = window_->memo(TMainWindow::kSystemLog).toPlainText();
  // Exactly once: a start-up error must not be shown twice in the system log.
  EXPECT_EQ(log.count(QStringLiteral("ERROR!! Database size is invalid")), 1) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Application started..")));
  // Start-up errors reach their own tab too, not only the system log.
  const QString errors = window_->memo(TMainWindow::kErrors).toPlainText();
  EXPECT_EQ(errors.count(QStringLiteral("ERROR!! Database size is invalid")), 1) << errors.toStdString();
  // A failed start builds no devices table.
  EXPECT_EQ(window_->devicesPanel(), nullptr);
}

TEST_F(MainWindowTest, CommandsGoToTheSelectedUnitsOrElseTheCurrentRow) {
  TMainWindow& w = Start();
  for (int unit : {3, 5, 9}) core().database().FirstMessage(unit);  // rows come through the hooks
  TDevicesPanel& panel = *w.devicesPanel();
  // FlushBatch shows the rows added through the hooks at once, so rows 0 to 2 are units 3, 5 and
  // 9.
  panel.model().FlushBatch();
  panel.view().setCurrentIndex(panel.model().index(2, 0));
  // With no selection, commands go to the current row's unit only.
  EXPECT_EQ(w.CommandTargets(), QList<int>{9});
  // A click on row 0 and a shift-click on row 1 select both rows; the selection then wins over the
  // current row.
  panel.CellClick(panel.model().index(0, 0), Qt::NoModifier);
  panel.CellClick(panel.model().index(1, 0), Qt::ShiftModifier);
  EXPECT_EQ(w.CommandTargets(), (QList<int>{3, 5}));

  // CommandOfCaption turns menu captions into command names, for example "[Part 2]" into a
  // trailing 2 and "[All parts]" into "All".
  EXPECT_EQ(TUnitCommandMenu::CommandOfCaption("Arm [Part 2]"), QStringLiteral("DoClose2"));
  EXPECT_EQ(TUnitCommandMenu::CommandOfCaption("Bypass [All parts]"), QStringLiteral("DoBypassAll"));
  EXPECT_EQ(TUnitCommandMenu::CommandOfCaption("Get GSM Information"), QStringLiteral("Get GSM Info"));
  EXPECT_EQ(TUnitCommandMenu::CommandOfCaption("Refresh Lock Status"), QStringLiteral("Get Lock Status"));
}

TEST_F(MainWindowTest, AfterAUnitIdChangeTheTableGoesToTheUnit) {
  TMainWindow& w = Start();
  for (int unit : {3, 5, 9}) core().database().FirstMessage(unit);
  TDevicesPanel& panel = *w.devicesPanel();
  panel.model().FlushBatch();
  panel.view().setCurrentIndex(panel.model().index(0, 0));
  // Unit 5 is expected to report as 0x12, and the change expires 120 seconds after the clock's
  // time.
  core().commands().pendingUnitIds().Set(0x12, 5, clock_.now().addSecs(120));
  // Unit 0005 reports under its new ID 0012 for the first time.
  core().ProcessFrame(kChannelUdp, nullptr, AddFrameCrc(test::Plain(0x23, 0x12)), 9, QStringLiteral("127.0.0.1"));
  // The row of the old ID is gone and the current row has moved to the unit's new ID.
  ASSERT_EQ(panel.model().RowOfUnit(5), -1);
  EXPECT_EQ(panel.CurrentUnit(), 0x12);
}

TEST_F(MainWindowTest, HeaderFollowsTheStationLink) {
  TMainWindow& w = Start();
  TMsStationLink& link = app_->stationLink();
  // With connection type None there is no station link; ApplySettings passes this on, and the link
  // starts blinking.
  core().settings().MsConnectionType = TMsCommunicationTypeEnum::None;
  core().ApplySettings();
  ASSERT_TRUE(link.MsOnlineBlinking()) << "no station link: the LED blinks";
  EXPECT_TRUE(w.msOnlineLed().IsBlinking());
  // The header label shows the link's own status text.
  EXPECT_EQ(w.msStatus().text(), link.StatusText());
}

TEST_F(MainWindowTest, MsOnlineBlinksFromStartUpUntilTheFirstAnswer) {
  // The program's order: the link is attached before the core's start reaches the window.
  Start();
  EXPECT_TRUE(window_->msOnlineLed().IsBlinking());
}

TEST(WavEventSoundsTest, PlaySoundsRuleWithTheFirmwareException) {
  TSettings settings;
  QList<int> played;
  // The play callback records each index instead of playing audio.
  TWavEventSounds sounds(settings, [&played](int index) { played << index; });
  sounds.PlayEventSound(2);
  EXPECT_TRUE(played.isEmpty()) << "nothing plays before the tones are loaded";
  sounds.Load();
  // 44 bytes is the WAV header, so a larger file holds samples.
  EXPECT_TRUE(QFileInfo(sounds.FileOf(7)).size() > 44);
  // With PlaySounds not set, none of the ordinary requests plays; only PlayEventSoundAlways plays,
  // whatever the setting.
  for (int i = 0; i < TWavEventSounds::kSoundCount; ++i) sounds.PlayEventSound(i);
  sounds.PlayEventSoundAlways(7);
  EXPECT_EQ(played, QList<int>{7});
  settings.PlaySounds = true;
  sounds.PlayEventSound(2);
  // Once PlaySounds is on, index 2 plays, while index 8 still does not.
  sounds.PlayEventSound(8);
  EXPECT_EQ(played, (QList<int>{7, 2}));
}

// A tone asked for again while it plays goes on to its end instead of starting over; another tone
// replaces it at once, and the first one may then start again.
TEST(WavEventSoundsTest, ASoundStillPlayingIsNotStartedAgain) {
  TSettings settings;
  settings.PlaySounds = true;
  QList<int> played;
  qint64 now = 1000;
  // The third argument supplies the time in milliseconds, so the steps below move time by hand.
  TWavEventSounds sounds(settings, [&played](int index) { played << index; }, [&now] { return now; });
  sounds.Load();
  const int important = 2, error = 3;
  // The steps are placed around the tone's length: a request at 1000 + toneMs - 1 still falls
  // inside the tone started at 1000, and one at 1000 + toneMs does not.
  const qint64 toneMs = TWavEventSounds::ToneMs(important);
  ASSERT_GT(toneMs, 1);
  struct Step {
    qint64 at;
    int index;
    bool always;
    bool starts;
  };
  const Step steps[] = {
      {1000, important, false, true},
      {1001, important, false, false},
      {1000 + toneMs - 1, important, true, false},  // PlayEventSoundAlways follows the same rule
      {1000 + toneMs, important, false, true},      // the tone has ended
      {1000 + toneMs + 1, error, false, true},      // another tone replaces it
      {1000 + toneMs + 2, important, false, true},  // so the first is no longer playing
      {1000 + toneMs + 3, 7, true, true},
  };
  QList<int> expected;
  for (const Step& step : steps) {
    now = step.at;
    // Each step's result is checked at once, so a wrong start is reported at its own step.
    step.always ? sounds.PlayEventSoundAlways(step.index) : sounds.PlayEventSound(step.index);
    if (step.starts) expected << step.index;
    EXPECT_EQ(played, expected) << "at " << step.at << " sound " << step.index;
  }
}

// This machine's audio output is made unreachable: the player stays silent, says so once, and no
// sound request waits for it.
TEST(WavEventSoundsTest, WithoutAnAudioOutputTheSoundsStaySilentWithOneErrorLine) {
  // PULSE_SERVER is pointed at a socket path that does not exist before the sounds object is made,
  // so no audio output can be opened.
  qputenv("PULSE_SERVER", "unix:/nonexistent/portiva-test-sound");
  TSettings settings;
  settings.PlaySounds = true;
  TWavEventSounds sounds(settings);
  sounds.Load();
  QStringList errors;
  // The requests come before SetErrorReport; the wait below needs the error to arrive through the
  // report that is set afterwards.
  for (int i = 0; i < 200; ++i) sounds.PlayEventSound(i % TWavEventSounds::kSoundCount);
  sounds.SetErrorReport([&errors](const QString& place, const std::exception* e) {
    errors << place + QStringLiteral(": ") + QString::fromUtf8(e->what());
  });
  ASSERT_TRUE(QTest::qWaitFor([&errors] { return !errors.isEmpty(); }, 10000));
  for (int i = 0; i < 200; ++i) sounds.PlayEventSoundAlways(i % TWavEventSounds::kSoundCount);
  QCoreApplication::processEvents();
  // After 400 requests, exactly one error line has arrived.
  EXPECT_EQ(errors, QStringList{QStringLiteral("PS: no audio output device")});
}

TEST(WavEventSoundsTest, ToneIsAPlayableWavFile) {
  // The expected size is 44 header bytes plus 800 two-byte samples; the RIFF size at offset 4
  // counts everything after the first 8 bytes, and the data size at offset 40 is 1600.
  const QByteArray wav = MakeToneWav(440, 100, 8000);
  EXPECT_TRUE(wav.startsWith("RIFF"));
  EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
  EXPECT_EQ(wav.size(), 44 + 800 * 2);
  EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
  EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), 1600u);
}

}  // namespace
}  // namespace portiva
