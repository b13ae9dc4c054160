// The viewer core: the receiver's messages, the settings file with the password kept out of it, the
// 3 s reconnect after edits, and the local refusals of unit commands (nothing is queued for sending).
#include "viewer/viewer_core.h"

#include "common/clock.h"
#include "common/file_utils.h"
#include "tests/support/device_list_fixture.h"
#include "viewer/password_store.h"
#include "viewer/viewer_prompts.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>

namespace portiva {
namespace {

using test::DeviceList;
using test::TestUnit;

// Records every prompt. Input answers from the front of answers and returns nullopt once they run
// out, which is how the tests model Cancel; Confirm always returns yes.
class FakePrompts : public TViewerPrompts {
 public:
  void Warning(const QString& text) override { warnings.push_back(text); }
  std::optional<QString> Input(const QString& title, const QString& prompt, const QString& preset) override {
    // Title, prompt and preset are joined with "|", so a test can compare one string.
    inputs.push_back(title + QLatin1Char('|') + prompt + QLatin1Char('|') + preset);
    if (answers.empty()) return std::nullopt;
    const QString a = answers.front();
    answers.pop_front();
    return a;
  }
  bool Confirm(const QString& text) override {
    questions.push_back(text);
    return yes;
  }
  void Error(const QString& place, const QString& message) override { errors.push_back(place + ": " + message); }

  QStringList warnings, inputs, questions, errors;
  std::deque<QString> answers;
  bool yes = true;
};

// Each test gets its own temporary directory for the settings file, a fixed clock, fake prompts
// and a password store constructed with true.
class ViewerCoreTest : public ::testing::Test {
 protected:
  QString Ini() const { return dir_.filePath(QStringLiteral("Vantor_Viewer.ini")); }
  // How many commands the link holds queued for the receiver.
  int Queued() { return core_.link().QueueCount(); }

  QTemporaryDir dir_;
  TManualClock clock_{QDateTime(QDate(2026, 5, 4), QTime(10, 20, 30))};
  FakePrompts prompts_;
  TSessionPasswordStore passwords_{true};
  // Declared last because its initializer reads clock_, prompts_, passwords_ and dir_ (through
  // Ini()); members are built in declaration order.
  TViewerCore core_{clock_, prompts_, passwords_, Ini()};
};

TEST_F(ViewerCoreTest, MessageTableFeedsMemosLedsCountersAndTable) {
  QSignalSpy memos(&core_, &TViewerCore::memoAppended);
  QSignalSpy leds(&core_, &TViewerCore::ledChanged);
  QSignalSpy counters(&core_, &TViewerCore::counterChanged);
  QSignalSpy replaced(&core_, &TViewerCore::devicesReplaced);
  // Message 10 gives an All memo only; 11 gives Important then All and lights Important; 12 gives
  // Errors then All and lights Errors; 13 gives Command then All.
  core_.HandleMessage(10, "a");
  core_.HandleMessage(11, "b");
  core_.HandleMessage(12, "c");
  core_.HandleMessage(13, "d");
  core_.HandleMessage(61, "1");
  // "1" turned MsOnline on; "11" turns it off, so only the exact text "1" switches it on.
  core_.HandleMessage(61, "11");
  core_.HandleMessage(62, "42");
  core_.HandleMessage(63, "x7");
  core_.HandleMessage(64, "5");
  // Message 14 emits nothing, so the signal counts below stay exact.
  core_.HandleMessage(14, "ignored");
  core_.HandleMessage(110, DeviceList({{.unit = 4}}));

  using M = TViewerMemo;
  const std::vector<std::pair<M, QString>> expectedMemos{
      {M::All, "a"}, {M::Important, "b"}, {M::All, "b"}, {M::Errors, "c"}, {M::All, "c"}, {M::Command, "d"}, {M::All, "d"}};
  ASSERT_EQ(memos.size(), qsizetype(expectedMemos.size()));
  for (size_t i = 0; i < expectedMemos.size(); ++i) {
    EXPECT_EQ(memos[qsizetype(i)][0].value<M>(), expectedMemos[i].first) << i;
    EXPECT_EQ(memos[qsizetype(i)][1].toString(), expectedMemos[i].second) << i;
  }
  using L = TViewerLed;
  const std::vector<std::pair<L, bool>> expectedLeds{{L::Important, true}, {L::Errors, true}, {L::MsOnline, true}, {L::MsOnline, false}};
  ASSERT_EQ(leds.size(), qsizetype(expectedLeds.size()));
  for (size_t i = 0; i < expectedLeds.size(); ++i) {
    EXPECT_EQ(leds[qsizetype(i)][0].value<L>(), expectedLeds[i].first) << i;
    EXPECT_EQ(leds[qsizetype(i)][1].toBool(), expectedLeds[i].second) << i;
  }
  // One signal each for 62, 63 and 64.
  ASSERT_EQ(counters.size(), 3);
  EXPECT_EQ(counters[0][1].toInt(), 42);
  EXPECT_EQ(counters[1][1].toInt(), 0);  // not a number
  // Message 64 sets the Pending counter.
  EXPECT_EQ(counters[2][0].value<TViewerCounter>(), TViewerCounter::Pending);
  EXPECT_EQ(replaced.size(), 1);
  EXPECT_TRUE(core_.devices().IsPresent(4));
  // The last argument shifts the list's length field by 3; the list is refused, so the table keeps
  // unit 4 and no devicesReplaced is emitted.
  core_.HandleMessage(110, DeviceList({{.unit = 5}}, 1, 0, 3));  // wrong length field: no change
  EXPECT_EQ(replaced.size(), 1);
  EXPECT_TRUE(core_.devices().IsPresent(4));
}

TEST_F(ViewerCoreTest, SettingsFileKeepsThreeLinesAndThePasswordGoesToTheStore) {
  // Shortened from the 3 s the core waits after edits, so the reconnect happens within the test.
  core_.changeTimer().setInterval(20);
  TViewerSettings s;
  s.srvIpPort = QStringLiteral(" 127.0.0.1:1 ");
  s.useAuth = true;
  s.login = QStringLiteral(" op1 ");
  s.password = QStringLiteral(" secret ");
  // Leading and trailing spaces in every value are trimmed before saving.
  core_.SettingsEdited(s, false);
  // Exactly three CRLF lines in a fixed key casing, with UseAuth written as "True" and no password
  // line.
  EXPECT_EQ(ReadFileToString(Ini()), QByteArray("SrvIPPort=127.0.0.1:1\r\nUseAuth=True\r\nLogin=op1\r\n"));

  // A second viewer on the same file and store reads all four values back.
  TViewerCore second(clock_, prompts_, passwords_, Ini());
  // A second core on the same file and the same store.
  QSignalSpy loaded(&second, &TViewerCore::settingsLoaded);
  ASSERT_TRUE(second.LoadViewerSettings());
  // settingsLoaded comes later than LoadViewerSettings returns, after the store has answered with
  // the password.
  ASSERT_TRUE(loaded.wait(1000));
  const auto got = loaded[0][0].value<TViewerSettings>();
  EXPECT_EQ(got.password, QStringLiteral("secret"));
  EXPECT_EQ(got.login, QStringLiteral("op1"));
  EXPECT_TRUE(got.useAuth);
  EXPECT_TRUE(second.link().Active());  // a valid address connects at once
}

TEST_F(ViewerCoreTest, FileReadingIgnoresNameCaseAndMovesAnOldPasswordLineOut) {
  // Keys in mixed case, a value that itself contains "=", and an old Password line.
  WriteStringToFile(Ini(), "srvipport=10.1.2.3:40444\r\nUSEAUTH=TRUE\r\nlogin=a=b\r\nPassword=old\r\n");
  bool hadPassword = false;
  const auto s = LoadViewerSettingsFile(Ini(), &hadPassword);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->srvIpPort, QStringLiteral("10.1.2.3:40444"));
  EXPECT_TRUE(s->useAuth);
  EXPECT_EQ(s->login, QStringLiteral("a=b"));  // the value starts after the first "="
  EXPECT_TRUE(hadPassword);

  // Loading through the core hands the old password to the store and rewrites the file without it.
  ASSERT_TRUE(core_.LoadViewerSettings());
  // The line leaves the file once the store confirmed it took the password.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !ReadFileToString(Ini()).contains("Password"); }, 1000));
  // The rewrite uses the canonical key casing and "True".
  EXPECT_EQ(ReadFileToString(Ini()), QByteArray("SrvIPPort=10.1.2.3:40444\r\nUseAuth=True\r\nLogin=a=b\r\n"));
  std::optional<QString> stored;
  // The store answers through a callback, so the test waits for it.
  passwords_.Read([&](std::optional<QString> p) { stored = p; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return stored.has_value(); }, 1000));
  EXPECT_EQ(stored, QStringLiteral("old"));
  // A missing settings file makes loading fail.
  EXPECT_FALSE(TViewerCore(clock_, prompts_, passwords_, dir_.filePath("none.ini")).LoadViewerSettings());
}

TEST_F(ViewerCoreTest, WithoutSecretStoreThePasswordIsKeptForTheSessionAndSaidOnce) {
  // False gives a store with no secret store behind it, which keeps the password for the session
  // only.
  TSessionPasswordStore memoryOnly(false);
  TViewerCore core(clock_, prompts_, memoryOnly, Ini());
  QSignalSpy notices(&core, &TViewerCore::notice);
  TViewerSettings s;
  s.srvIpPort = QStringLiteral("127.0.0.1:1");
  // The first edit has no password and the second has "other"; across both, the notice is raised
  // only once.
  core.SettingsEdited(s, false);
  s.password = QStringLiteral("other");
  core.SettingsEdited(s, false);
  QTest::qWait(20);
  EXPECT_EQ(notices.size(), 1);
  // Even without a store, the password is not written to the file.
  EXPECT_FALSE(ReadFileToString(Ini()).contains("other"));
}

// What a machine without a keyring does: the real store's job fails. The file is the password's
// only home then: it keeps its line through later saves, and the operator is told once.
TEST_F(ViewerCoreTest, WithoutAKeyringAnOldPasswordLineStaysInTheFile) {
  // No session bus to reach, whatever the machine running the test has.
  struct BusGuard {
    // Saves the variable so the destructor can put it back; an empty saved value is restored by
    // unsetting.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    BusGuard() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/portiva-test-bus"); }
    ~BusGuard() { saved.isEmpty() ? qunsetenv("DBUS_SESSION_BUS_ADDRESS") : qputenv("DBUS_SESSION_BUS_ADDRESS", saved); }
  } bus;
  // The process ID in the service name keeps test runs from sharing entries.
  TKeychainPasswordStore keychain(QStringLiteral("portiva-test-") + QString::number(QCoreApplication::applicationPid()));
  WriteStringToFile(Ini(), "SrvIPPort=127.0.0.1:1\r\nUseAuth=True\r\nLogin=op\r\nPassword=old\r\n");
  TViewerCore core(clock_, prompts_, keychain, Ini());
  QSignalSpy notices(&core, &TViewerCore::notice);
  QSignalSpy loaded(&core, &TViewerCore::settingsLoaded);
  ASSERT_TRUE(core.LoadViewerSettings());
  // The keychain's failure arrives as a notice; the wait allows up to ten seconds.
  ASSERT_TRUE(notices.wait(10000));
  EXPECT_EQ(loaded[0][0].value<TViewerSettings>().password, QStringLiteral("old"));  // used for this session
  // With the store failing, the old line stays in the file.
  EXPECT_TRUE(ReadFileToString(Ini()).contains("Password=old\r\n"));

  TViewerSettings s = core.settings();
  s.srvIpPort = QStringLiteral("127.0.0.1:2");
  // One edit with true and one with false; the file takes the new password in place of the old
  // one.
  core.SettingsEdited(s, true);
  s.password = QStringLiteral("new");
  core.SettingsEdited(s, false);
  EXPECT_EQ(ReadFileToString(Ini()),
            QByteArray("SrvIPPort=127.0.0.1:2\r\nUseAuth=True\r\nLogin=op\r\nPassword=new\r\n"));
  // Still only the one notice from loading.
  EXPECT_EQ(notices.size(), 1);
}

TEST_F(ViewerCoreTest, QuickEditsConnectOnceAfterTheLastValidOne) {
  // A listener that counts the viewer's connection attempts.
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  int connections = 0;
  // Counts each accepted connection and parents the socket to the server, so it is freed with it.
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = server.nextPendingConnection()) {
      ++connections;
      s->setParent(&server);
    }
  });
  // Edits arrive every 30 ms, before the 100 ms timer fires, so each one restarts the wait.
  core_.changeTimer().setInterval(100);
  QSignalSpy status(&core_, &TViewerCore::linkStatusChanged);
  const QString target = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
  // The target with its last digit dropped, a text with no port, then the real target.
  for (const QString& text : {target.left(target.size() - 1), QStringLiteral("127.0.0.1:"), target}) {
    TViewerSettings s;
    s.srvIpPort = text;
    core_.SettingsEdited(s, true);
    QTest::qWait(30);
  }
  // The text without a port is rejected at once.
  EXPECT_EQ(status[1][0].toString(), QStringLiteral("IP:Port invalid"));
  // The status text reads "wait 3s. " whatever the timer's interval.
  EXPECT_EQ(status.last()[0].toString(), QStringLiteral("wait 3s. "));
  ASSERT_TRUE(QTest::qWaitFor([&] { return connections > 0; }, 3000));
  QTest::qWait(300);
  // 300 ms later there is still a single connection: only the last valid edit connected.
  EXPECT_EQ(connections, 1);
  EXPECT_EQ(core_.link().Client().size(), 20);
}

// Unit 0x0010 has the defaults; 0x0011 uses channel 3 (SMS); 0x0012 has a five-digit IMEI and lock
// status 0; 0x0013 has account "ab12cd34" and lock status 2.
class ViewerCommandTest : public ViewerCoreTest {
 protected:
  void SetUp() override {
    core_.HandleMessage(110, DeviceList({
                                 {.unit = 0x0010},
                                 {.unit = 0x0011, .channel = 3},
                                 {.unit = 0x0012, .imei = "12345", .lockStatus = 0},
                                 {.unit = 0x0013, .account = "ab12cd34", .lockStatus = 2},
                             }));
  }
};

TEST_F(ViewerCommandTest, RefusalsShowTheirTextAndSendNothing) {
  struct Case {
    int unit;
    const char* name;
    std::vector<QString> answers;
    QString warning;
  };
  // " 13 " is trimmed and read as hex, giving 0013, which already exists; "10000" and "0" fall
  // outside 0001..FFFF. "12G4" is not hex, and both five and eight characters are refused. "AB12"
  // is refused because that account already exists.
  const Case cases[] = {
      {0x0011, "Get Ping", {}, "Currently all commands for this Unit [0011] are disabled: current transport protocol - SMS messages (one-side communication)."},
      {0x0012, "Lock Config", {}, "Unit 0012 is with unknown Config Status.\r\nPlease run command \"Refresh Lock Status\" before trying to lock/unlock device."},
      {0x0012, "Unlock Config", {}, "Unit 0012 is with unknown Config Status.\r\nPlease run command \"Refresh Lock Status\" before trying to lock/unlock device."},
      {0x0013, "Lock Config", {}, "Unit 0013 is already locked."},
      {0x0010, "Unlock Config", {}, "Unit 0010 is already unlocked."},
      {0x0012, "Change UnitID", {}, "Unknown Imei of Unit 0012\r\nCommand can not be executed"},
      {0x0010, "Change UnitID", {" 13 "}, "Such UnitID 0013 already exists\r\nCommand can not be proceed"},
      {0x0010, "Change UnitID", {"10000"}, "\"10000\" - not valid UnitID\r\nValid UnitID is in range [0001..FFFF]"},
      {0x0010, "Change UnitID", {"0"}, "\"0\" - not valid UnitID\r\nValid UnitID is in range [0001..FFFF]"},
      {0x0012, "Change Account", {}, "Unknown Imei of Unit 0012\r\nCommand can not be executed"},
      {0x0013, "Change Account", {}, "Unit 0013 is with locked Account ID [ab12cd34]\r\nSpecified Command is restricted and can not be executed"},
      {0x0010, "Change Account", {"12G4"}, "\"12G4\" - invalid Account\r\nValid Account is in range [0001..FFFF]"},
      {0x0010, "Change Account", {"12345"}, "\"12345\" - invalid Account\r\nValid Account is in range [0001..FFFF]"},
      {0x0010, "Change Account", {"1234ABCD"}, "\"1234ABCD\" - invalid Account\r\nValid Account is in range [0001..FFFF]"},
      {0x0010, "Change Account", {"AB12"}, "Such Account AB12 already exists\r\nCommand can not be executed"},
  };
  for (const Case& c : cases) {
    prompts_.warnings.clear();
    // Each case starts with its own answers for the input box.
    prompts_.answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_FALSE(core_.SendUnitCommand(c.unit, QString::fromLatin1(c.name))) << c.name;
    EXPECT_EQ(prompts_.warnings, QStringList{c.warning}) << c.name;
    // No refusal queues anything.
    EXPECT_EQ(Queued(), 0) << c.name;
  }
  // Cancel in the input box sends nothing and says nothing.
  prompts_.warnings.clear();
  prompts_.answers.clear();
  // With no answers left, Input returns nullopt, as Cancel does.
  EXPECT_FALSE(core_.SendUnitCommand(0x0010, QStringLiteral("Change UnitID")));
  // The preset is the unit's current ID.
  EXPECT_EQ(prompts_.inputs.last(), QStringLiteral("Change UnitID|Type New UnitID [0001..FFFF]|0010"));
  EXPECT_TRUE(prompts_.warnings.isEmpty());
}

TEST_F(ViewerCommandTest, AcceptedCommandsAreQueuedForTheReceiver) {
  // " 00AF " is trimmed and lower-case "beef" is accepted.
  prompts_.answers = {QStringLiteral(" 00AF "), QStringLiteral("beef")};
  EXPECT_TRUE(core_.SendUnitCommand(0x0010, QStringLiteral("Change UnitID")));
  EXPECT_TRUE(core_.SendUnitCommand(0x0010, QStringLiteral("Change Account")));
  // The preset is the unit's current account, "AB12".
  EXPECT_EQ(prompts_.inputs.last(), QStringLiteral("Change Account|Type New AccountID [0001..FFFF]|AB12"));
  // Unlock is accepted for the locked 0x0013 and Lock for the unlocked 0x0010.
  EXPECT_TRUE(core_.SendUnitCommand(0x0013, QStringLiteral("Unlock Config")));
  EXPECT_TRUE(core_.SendUnitCommand(0x0010, QStringLiteral("Lock Config")));
  EXPECT_EQ(Queued(), 4);
  EXPECT_TRUE(prompts_.warnings.isEmpty()) << prompts_.warnings.join("\n").toStdString();
}

TEST_F(ViewerCommandTest, SelectionGetsTheCommandElseTheCurrentRow) {
  // The predicate selects 0x0012 and 0x0013, so two commands are queued; the current row 0x0010 is
  // not used while a selection exists.
  core_.SendCommandToSelection(QStringLiteral("Get Ping"), [](int unit) { return unit >= 0x0012; }, 0x0010);
  EXPECT_EQ(Queued(), 2);
  // With nothing selected, the current row 0x0010 gets the command.
  core_.SendCommandToSelection(QStringLiteral("Get Ping"), [](int) { return false; }, 0x0010);
  EXPECT_EQ(Queued(), 3);
}

TEST_F(ViewerCommandTest, DeleteOfAnSmsUnitIsSentAndRemovesItLocally) {
  QSignalSpy removed(&core_, &TViewerCore::unitRemoved);
  prompts_.yes = false;
  // When confirmation is refused, nothing is queued and the unit stays.
  EXPECT_FALSE(core_.DeleteUnit(0x0011));
  EXPECT_EQ(Queued(), 0);
  prompts_.yes = true;
  // Delete is accepted for the SMS unit, which the other commands refuse.
  EXPECT_TRUE(core_.DeleteUnit(0x0011));
  EXPECT_EQ(prompts_.questions.last(), QStringLiteral("Unit [0011] - Really Delete?"));
  EXPECT_EQ(Queued(), 1);
  EXPECT_FALSE(core_.devices().IsPresent(0x0011));
  ASSERT_EQ(removed.size(), 1);
  EXPECT_TRUE(prompts_.warnings.isEmpty());
}

}  // namespace
}  // namespace portiva
