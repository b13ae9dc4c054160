// The modem driver: its AT session against a modem written in the test, over an in-memory link
// the test plays by hand (initialisation, answers, timeouts, restart, indications, listings with
// deletion, failure reports, the link made from the settings), and its serial and TCP links for
// real over a pseudo-terminal pair made with socat and over TCP on loopback.
#include "receiver/gsm/gsm_modem.h"

#include <QByteArrayList>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "receiver/config/settings.h"
#include "receiver/gsm/gsm_failure_reporter.h"
#include "receiver/station/byte_link.h"
#include "receiver/station/ms_data.h"
#include "tests/receiver/gsm/fake_modem.h"
#include "tests/receiver/gsm/log_capture.h"

namespace portiva {
namespace {

const QString kList = QStringLiteral("AT+CMGL=\"ALL\"");
const QStringList kInitCommands = {"AT",        "ATE0",     "AT+CGMI", "AT+CMGF=1", "AT+CNMI=2,1",
                                   "AT+COPS?", "AT+CREG=1", "AT+CSQ",  kList};
constexpr int kConverterPort = 7001;

// Answers arrive at once; periodic timers stay out of the way unless a test wants them.
TGsmTimings Quiet() { return {1000, 600'000, 600'000, 600'000, 200}; }

// A link held in memory: what the driver sends waits in the outbox until the test hands it to the
// fake modem, so an answer never races a timer. It opens at once, or (connects false) never, like
// a TCP connection still being made.
class MemoryLink final : public TByteLink {
 public:
  MemoryLink(TMsCommunicationTypeEnum kind, bool connects) : TByteLink(kind), connects_(connects) {}

  bool IsOpen() const override { return open_; }
  void Open() override {
    if (open_ || !connects_) return;
    open_ = true;
    emit opened(QString());
  }
  void Close() override {
    if (!open_) return;
    open_ = false;
    emit closed(QString());
  }
  void Send(const QByteArray& bytes) override {
    if (open_) outbox << bytes;
  }

  void Receive(const QByteArray& bytes) { Deliver(bytes, QLatin1StringView("[MEMORY]")); }

  QByteArrayList outbox;

 private:
  const bool connects_;
  bool open_ = false;
};

class GsmModemTest : public ::testing::Test {
 protected:
  GsmModemTest()
      : dataDir_(dir_.path() + QStringLiteral("/")),
        logs_(dataDir_, clock_),
        reporter_(
            settings_, [this](std::unique_ptr<TAbstractMsData> e) { events_.push_back(std::move(e)); },
            [this] { ++saves_; }) {
    settings_.GSMmodemFailDetection = true;
    settings_.GSMnetworkFailDetection = true;
    settings_.GSMmodem_CIDMsg = QStringLiteral("35400999");
    settings_.GSMnetwork_CIDMsg = QStringLiteral("35800999");
    settings_.GSMReceiverNumber = 7;
    settings_.GSMLineNumber = 8;
    settings_.CTFlood_VantorAccountID = QStringLiteral("9999");
    settings_.GSM_IP = QStringLiteral("127.0.0.1");
  }

  // A driver over in-memory links (realLinks_: over the serial and TCP links).
  TGsmModem& MakeModem(TGsmTimings timings = Quiet()) {
    TGsmLinkFactory makeLink;
    if (!realLinks_) {
      makeLink = [this](const TGsmLinkTarget& target) {
        targets_.push_back(target);
        auto link = std::make_unique<MemoryLink>(target.kind, connects_);
        link_ = link.get();
        return link;
      };
    }
    modem_ = std::make_unique<TGsmModem>(settings_, logs_.log, reporter_, timings, makeLink);
    QObject::connect(modem_.get(), &TGsmModem::statusChanged,
                     [this](const QString& text, GsmStatusColor) { statuses_ << text; });
    QObject::connect(modem_.get(), &TGsmModem::smsTextReceived,
                     [this](const QString& text, const QString& sender) { sms_ << sender + QStringLiteral("|") + text; });
    return *modem_;
  }

  // The settings name a converter at 127.0.0.1, and the driver applies them.
  void Connect() {
    settings_.GsmCommType = TMsCommunicationTypeEnum::IP;
    settings_.GSM_Port = kConverterPort;
    if (!modem_) MakeModem();
    modem_->ApplySettings();
  }

  // A driver whose link never connects: lines are handed to it by hand, commands only queue.
  TGsmModem& Unlinked() {
    connects_ = false;
    MakeModem();
    Connect();
    return *modem_;
  }
  void Feed(const QString& line) { link_->Receive("\r\n" + line.toLatin1() + "\r\n"); }

  // Plays the fake modem: every command sent is answered, until the driver waits for something.
  void Pump() {
    while (link_ && !link_->outbox.isEmpty()) link_->Receive(fake_.Take(link_->outbox.takeFirst()));
  }
  // A line the modem says on its own.
  void Indicate(const QString& line) {
    fake_.SendLine(line);
    link_->Receive(fake_.TakeOutput());
    Pump();
  }
  // Waits for the driver's timers, playing the modem meanwhile.
  bool WaitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor([&] {
      Pump();
      return done();
    }, 5000);
  }
  bool Idle() const {
    return modem_->GsmInitState() == TGsmInitState::Initialised && modem_->GsmCommands().isEmpty() &&
           fake_.Count(kList) > 0;
  }
  bool WaitIdleInitialised() {
    return WaitFor([&] { return Idle(); });
  }

  QStringList EventTexts() const {
    QStringList texts;
    for (const auto& e : events_) {
      const auto* com = dynamic_cast<const TMsComEvent*>(e.get());
      if (!com) continue;
      texts << QStringLiteral("%1 %2/%3/%4 %5-%6-%7")
                   .arg(dynamic_cast<const TMsComTrouble*>(com) ? QStringLiteral("trouble") : QStringLiteral("restore"))
                   .arg(com->ReceiverNumber)
                   .arg(com->Account)
                   .arg(com->LineNumber)
                   .arg(com->EventCode, com->Group, com->Zone);
    }
    return texts;
  }

  QTemporaryDir dir_;
  const QString dataDir_;
  TManualClock clock_{QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))};
  TSettings settings_;
  test::LogCapture logs_;
  std::vector<std::unique_ptr<TAbstractMsData>> events_;
  int saves_ = 0;
  TGsmFailureReporter reporter_;
  test::FakeModem fake_;
  bool realLinks_ = false;
  bool connects_ = true;
  std::vector<TGsmLinkTarget> targets_;  // every in-memory link made, by its target
  QPointer<MemoryLink> link_;            // the newest in-memory link while it lives
  std::unique_ptr<TGsmModem> modem_;
  QStringList statuses_;
  QStringList sms_;
};

TEST_F(GsmModemTest, NormalStartInitialisesInOrderAndTurnsConnectedWithTheSignalQueryAnswer) {
  Connect();
  Pump();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(fake_.received, kInitCommands);
  EXPECT_EQ(logs_.display, QStringList({"[GSM] Connected to IP 127.0.0.1:7001", "Initializing GSM modem...",
                                        "[GSM] Modem: FAKE MODEM CO", "[GSM] Modem initialized."}));
  // "Connected" comes with the OK to AT+CSQ (the listing is all that is left) and with every OK after.
  EXPECT_EQ(statuses_, QStringList({"Initializing", "Connected", "Connected"}));
  EXPECT_EQ(modem_->StatusColor(), GsmStatusColor::Green);
  EXPECT_EQ(modem_->OperatorCaption(), QStringLiteral("GSM Operator: \"TestNet\""));
  EXPECT_EQ(modem_->SignalImage(), 4);
  EXPECT_TRUE(modem_->GsmRegistered());
  EXPECT_TRUE(events_.empty());  // nothing was failed, so nothing is restored
}

TEST_F(GsmModemTest, SerialDataBeforeTheEndOfStartUpIsDropped) {
  settings_.GsmCommType = TMsCommunicationTypeEnum::COM;
  settings_.GSM_SerialPort = QStringLiteral("/dev/ttyGSM");
  MakeModem(TGsmTimings{30, 600'000, 600'000, 600'000, 200}).ApplySettings();
  EXPECT_EQ(statuses_.value(0), QStringLiteral("/dev/ttyGSM opened"));
  EXPECT_EQ(logs_.display.value(0), QStringLiteral("[GSM] Serial Port /dev/ttyGSM opened"));
  // The modem answers, but nothing is taken: "AT" is repeated.
  ASSERT_TRUE(WaitFor([&] { return fake_.Count(QStringLiteral("AT")) >= 2; }));
  EXPECT_EQ(modem_->GsmInitState(), TGsmInitState::Initialising);
  modem_->SetStartUpFinished();
  ASSERT_TRUE(WaitIdleInitialised());
}

TEST_F(GsmModemTest, ChunksEndingMidLineAreJoinedBeforeTheyAreHandled) {
  Connect();
  Pump();
  ASSERT_TRUE(Idle());
  link_->Receive("\r\n+COPS: 0,0,\"Oth");
  EXPECT_EQ(modem_->OperatorCaption(), QStringLiteral("GSM Operator: \"TestNet\""));
  link_->Receive("er\",2\r");  // a bare CR does not end the line
  EXPECT_EQ(modem_->OperatorCaption(), QStringLiteral("GSM Operator: \"TestNet\""));
  link_->Receive("\n\r\n+CSQ: 5");
  EXPECT_EQ(modem_->OperatorCaption(), QStringLiteral("GSM Operator: \"Other\""));
  EXPECT_EQ(modem_->SignalImage(), 4);
  link_->Receive(",99\r\n");
  EXPECT_EQ(modem_->SignalImage(), 1);
}

TEST_F(GsmModemTest, ElevenUnansweredSendsCloseTheLinkAndReportTheModemFailureOnce) {
  fake_.answers[QStringLiteral("AT")] = {};  // silence
  MakeModem(TGsmTimings{30, 600'000, 600'000, 600'000, 200});
  Connect();
  ASSERT_TRUE(WaitFor([&] { return modem_->StatusText() == QStringLiteral("Not responding"); }));
  EXPECT_EQ(fake_.Count(QStringLiteral("AT")), 11);
  EXPECT_EQ(logs_.display.count(QStringLiteral("[GSM] Repeating command...")), 10);
  EXPECT_EQ(logs_.display.last(), QStringLiteral("[GSM] Disconnected from IP 127.0.0.1:7001"));
  EXPECT_FALSE(modem_->GsmLinkOpen());
  EXPECT_FALSE(link_->IsOpen());
  EXPECT_EQ(EventTexts(), QStringList{"trouble 7/9999/8 354-00-999"});
  EXPECT_TRUE(settings_.GSMmodemFailDetected);
  EXPECT_EQ(saves_, 1);

  // The reconnect opens the same link again; the next exhaustion is not reported a second time.
  const int sentBefore = fake_.Count(QStringLiteral("AT"));
  modem_->ReconnectTick();
  EXPECT_EQ(logs_.display.value(logs_.display.size() - 3), QStringLiteral("[GSM] Trying to connect to IP 127.0.0.1:7001"));
  ASSERT_TRUE(WaitFor([&] { return fake_.Count(QStringLiteral("AT")) == sentBefore + 11; }));
  ASSERT_TRUE(WaitFor([&] { return modem_->StatusText() == QStringLiteral("Not responding"); }));
  EXPECT_EQ(events_.size(), 1u);
  EXPECT_EQ(targets_.size(), 1u);

  // A modem that answers again restores with the OK to text mode.
  fake_.answers.remove(QStringLiteral("AT"));
  modem_->ReconnectTick();
  ASSERT_TRUE(WaitIdleInitialised());
  EXPECT_EQ(EventTexts(), QStringList({"trouble 7/9999/8 354-00-999", "restore 7/9999/8 354-00-999"}));
  EXPECT_FALSE(settings_.GSMmodemFailDetected);
  EXPECT_EQ(saves_, 2);
}

TEST_F(GsmModemTest, ErrorSkipsAnOrdinaryCommandButRestartsTheModemForTextMode) {
  fake_.answers[QStringLiteral("AT+CGMI")] = {QStringLiteral("ERROR")};
  fake_.answers[QStringLiteral("AT+CMGF=1")] = {QStringLiteral("ERROR")};
  fake_.answers[QStringLiteral("AT+CFUN=1,1")] = {};  // a restarting modem says nothing
  MakeModem(TGsmTimings{30, 600'000, 600'000, 600'000, 300});
  Connect();
  Pump();
  ASSERT_TRUE(modem_->GsmRestarting());
  EXPECT_EQ(fake_.received, QStringList({"AT", "ATE0", "AT+CGMI", "AT+CMGF=1", "AT+CFUN=1,1"}));
  EXPECT_EQ(modem_->StatusText(), QStringLiteral("Restarting modem..."));
  EXPECT_EQ(logs_.important, QStringList({"[GSM] Restarting modem ...", "[GSM] Restarting Modem..."}));
  EXPECT_EQ(EventTexts(), QStringList{"trouble 7/9999/8 354-00-999"});

  // No repeat while restarting (the answer timeout passes); then initialisation anew.
  QTest::qWait(100);
  EXPECT_EQ(fake_.Count(QStringLiteral("AT+CFUN=1,1")), 1);
  EXPECT_EQ(modem_->GsmRepeatsLeft(), TGsmModem::kRepeats);
  fake_.answers.remove(QStringLiteral("AT+CMGF=1"));
  ASSERT_TRUE(WaitFor([&] { return !modem_->GsmRestarting(); }));
  ASSERT_TRUE(WaitIdleInitialised());
  EXPECT_EQ(fake_.received.mid(5, 3), QStringList({"AT", "ATE0", "AT+CGMI"}));
  EXPECT_EQ(EventTexts().last(), QStringLiteral("restore 7/9999/8 354-00-999"));
}

TEST_F(GsmModemTest, AFailedListingRestartsTheModem) {
  fake_.answers[kList] = {QStringLiteral("ERROR")};
  fake_.answers[QStringLiteral("AT+CFUN=1,1")] = {};  // a restarting modem says nothing
  Connect();
  Pump();
  EXPECT_EQ(fake_.Count(QStringLiteral("AT+CFUN=1,1")), 1);
  EXPECT_TRUE(modem_->GsmRestarting());
  EXPECT_EQ(modem_->StatusText(), QStringLiteral("Restarting modem..."));
  EXPECT_TRUE(settings_.GSMmodemFailDetected);
}

TEST_F(GsmModemTest, NewMessageIndicationMakesTheListingDueForTheNextPollAndSignalWaitsForALaterTick) {
  MakeModem(TGsmTimings{1000, 100, 600'000, 600'000, 200});
  Connect();
  ASSERT_TRUE(WaitIdleInitialised());
  fake_.stored = {{"4", "+37060000004", "06,1A2B,13001003,050324,140709,00"}};
  Indicate(QStringLiteral("+CMTI: \"SM\",4"));
  EXPECT_TRUE(modem_->GsmListDue());
  ASSERT_TRUE(WaitFor([&] { return fake_.Count(QStringLiteral("AT+CMGD=4")) == 1; }));
  EXPECT_EQ(sms_.value(0), QStringLiteral("+37060000004|06,1A2B,13001003,050324,140709,00"));
}

TEST_F(GsmModemTest, PeriodicTimersMakeListingAndSignalDueAndThePollSendsTheListingFirst) {
  // Listing and signal fall due together; the poll sends the listing, the signal query a tick later.
  MakeModem(TGsmTimings{1000, 150, 400, 400, 200});
  Connect();
  ASSERT_TRUE(WaitIdleInitialised());
  ASSERT_TRUE(WaitFor([&] { return fake_.received.size() >= kInitCommands.size() + 2; }));
  EXPECT_EQ(fake_.received.mid(kInitCommands.size(), 2), QStringList({kList, "AT+CSQ"}));
}

TEST_F(GsmModemTest, ListingNowSendsTheListingAndDeletesWhatItListed) {
  Connect();
  Pump();
  ASSERT_TRUE(Idle());
  fake_.stored = {{"2", "+37060000002", "06,1A2B,13001003,050324,140709,00"}};
  modem_->ListSmsNow();
  Pump();
  EXPECT_EQ(fake_.received.mid(kInitCommands.size()), QStringList({kList, "AT+CMGD=2"}));
  EXPECT_TRUE(fake_.stored.isEmpty());
}

// The event's disk sync ends after the listing was answered: the deletion it releases goes out
// then, and the queue moves on (it used to wait there for an answer that never came, holding
// back every later listing).
TEST_F(GsmModemTest, ADeletionReleasedAfterTheListingEndedGoesOutAtOnce) {
  Connect();
  Pump();
  ASSERT_TRUE(Idle());
  std::vector<std::function<void()>> held;
  modem_->SetDeletionGate([&](std::function<void()> remove, std::function<void()>) { held.push_back(std::move(remove)); });
  fake_.stored = {{"2", "+37060000002", "06,1A2B,13001003,050324,140709,00"}};
  modem_->ListSmsNow();
  Pump();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(modem_->GsmCommands().isEmpty());
  held[0]();
  Pump();
  EXPECT_EQ(fake_.received.mid(kInitCommands.size()), QStringList({kList, "AT+CMGD=2"}));
  EXPECT_TRUE(fake_.stored.isEmpty());
  EXPECT_TRUE(modem_->GsmCommands().isEmpty());
}

// Lines handed to a driver whose link never connects: what each one does to the state.
TEST_F(GsmModemTest, RegistrationLinesSetStateReportTheNetworkAndFollowUp) {
  struct Case {
    const char* line;
    bool registeredBefore;
    const char* message;  // important, "" for none
    bool registeredAfter;
    bool restarting;
    QStringList queue;
    QStringList events;
  };
  const QStringList query = {"AT+COPS?", "AT+CSQ"};
  const QStringList restart = {"AT+CFUN=1,1"};
  const QString down = QStringLiteral("trouble 7/9999/8 358-00-999");
  const QString up = QStringLiteral("restore 7/9999/8 358-00-999");
  const Case cases[] = {
      {"+CREG: 1", false, "[GSM] Network: Registered, home network.", true, false, query, {up}},
      {"+CREG: 5", false, "[GSM] Network: Registered, roaming.", true, false, query, {up}},
      {"+CREG: 0", true, "[GSM] Network: Not registered, ME is not currently searching a new operator to register to.",
       false, true, restart, {down}},
      {"+CREG: 2", true, "[GSM] Network: Not registered, but ME is currently searching a new operator to register to.",
       false, true, restart, {down}},
      {"+CREG: 3", true, "[GSM] Network: Registration denied.", false, true, restart, {down}},
      {"+CREG: 4", true, "[GSM] Network: Unknown.", true, false, {}, {}},
      // A status with a further field changes nothing itself; the follow-up runs on the current state.
      {"+CREG: 1,1", false, "", false, true, restart, {down}},
      {"+CREG: 1,1", true, "", true, false, query, {up}},
  };
  for (const Case& c : cases) {
    Unlinked();
    if (c.registeredBefore) Feed(QStringLiteral("+COPS: 0,0,\"X\""));
    // The opposite of the outcome was reported last (failed while registering, fine while losing
    // the network), so the outcome is reported now.
    settings_.GSMnetworkFailDetected = c.registeredAfter;
    events_.clear();
    logs_.Clear();
    Feed(QLatin1String(c.line));
    QStringList important;
    if (*c.message) important << QLatin1String(c.message);
    if (c.restarting) important << QStringLiteral("[GSM] Restarting modem ...");
    EXPECT_EQ(logs_.important, important) << c.line;
    EXPECT_EQ(modem_->GsmRegistered(), c.registeredAfter) << c.line;
    EXPECT_EQ(modem_->GsmRestarting(), c.restarting) << c.line;
    EXPECT_EQ(modem_->GsmCommands(), c.queue) << c.line;
    if (c.restarting) {
      EXPECT_EQ(modem_->OperatorCaption(), QStringLiteral("GSM Operator: N/A")) << c.line;
    }
    EXPECT_EQ(EventTexts(), c.events) << c.line;
  }
  EXPECT_TRUE(link_->outbox.isEmpty()) << "nothing is sent over a link that is not up";
}

TEST_F(GsmModemTest, RegistrationDuringARestartNeitherRestoresNorQueries) {
  Unlinked();
  Feed(QStringLiteral("+CREG: 0"));  // lost: restarts
  ASSERT_TRUE(modem_->GsmRestarting());
  events_.clear();
  Feed(QStringLiteral("+CREG: 1"));
  EXPECT_TRUE(modem_->GsmRegistered());
  EXPECT_EQ(modem_->GsmCommands(), QStringList{"AT+CFUN=1,1"});
  EXPECT_TRUE(events_.empty());
}

TEST_F(GsmModemTest, OperatorAnswerWithoutOperatorFailsTheNetworkAndRestarts) {
  Unlinked();
  Feed(QStringLiteral("+COPS: 0"));
  EXPECT_EQ(logs_.important,
            QStringList({"[GSM] Network: no connection with GSM Operator.", "[GSM] Restarting modem ..."}));
  EXPECT_EQ(modem_->OperatorCaption(), QStringLiteral("GSM Operator: N/A"));
  EXPECT_TRUE(modem_->GsmRestarting());
  EXPECT_EQ(EventTexts(), QStringList{"trouble 7/9999/8 358-00-999"});
}

TEST_F(GsmModemTest, SignalLinesNeedRegistrationAndABadValueIsReportedAsAnError) {
  Unlinked();
  Feed(QStringLiteral("+CSQ: 23,99"));
  EXPECT_EQ(modem_->SignalImage(), 0);  // not registered
  Feed(QStringLiteral("+COPS: 0,0,\"X\""));
  Feed(QStringLiteral("+CSQ: 23,99"));
  EXPECT_EQ(modem_->SignalImage(), 4);
  Feed(QStringLiteral("+CSQ: 100,99"));
  EXPECT_EQ(modem_->SignalImage(), 4);
  Feed(QStringLiteral("+CSQ: ab,99"));
  EXPECT_EQ(logs_.errors, QStringList{"ERR in ParseATCSQ, Error Msg: 'ab' is not a valid integer value"});
  Feed(QStringLiteral("+CSQ: 99,99"));
  EXPECT_EQ(modem_->SignalImage(), 0);
}

TEST_F(GsmModemTest, ReadyIndicationInitialisesExceptDuringARestart) {
  Unlinked();
  Feed(QStringLiteral("+WIND: 4"));
  EXPECT_EQ(logs_.important, QStringList{"[GSM] Modem: Module is ready to treat commands."});
  EXPECT_EQ(modem_->GsmInitState(), TGsmInitState::Initialising);
  EXPECT_EQ(modem_->GsmCommands(), kInitCommands);
  EXPECT_EQ(modem_->StatusText(), QStringLiteral("Initializing"));

  Unlinked();
  Feed(QStringLiteral("+COPS: 0"));  // restarts
  ASSERT_TRUE(modem_->GsmRestarting());
  logs_.Clear();
  Feed(QStringLiteral("+WIND: 8"));
  EXPECT_TRUE(logs_.important.isEmpty());
  EXPECT_EQ(modem_->GsmInitState(), TGsmInitState::NotInitialised);
}

TEST_F(GsmModemTest, ListingQueuesEveryDeletionOnceAndPassesOnlyTheTextOfAReceivedSms) {
  Unlinked();
  Feed(QStringLiteral("06,1A2B,13001003,050324,140709,00"));  // not announced: ignored
  Feed(QStringLiteral("+CMGL: 12,\"REC UNREAD\",\"+37060000012\",,\"24/03/05,14:07:09+08\""));
  Feed(QStringLiteral("06,1A2B,13001003,050324,140709,00"));
  Feed(QStringLiteral("07,1A2B,13001003,050324,140710,00"));  // one text per listed SMS
  Feed(QStringLiteral("+CMGL: 1,\"REC READ\",\"+37060000001\",,\"24/03/05,14:07:09+08\""));
  Feed(QStringLiteral("+CMGL: 12,\"REC READ\",\"+37060000012\",,\"24/03/05,14:07:09+08\""));
  // An SMS is deleted once its text was taken; message 1's text never came: it stays for the next listing.
  EXPECT_EQ(modem_->GsmCommands(), QStringList({"AT+CMGD=12"}));
  EXPECT_EQ(sms_, QStringList{"+37060000012|06,1A2B,13001003,050324,140709,00"});
  EXPECT_EQ(modem_->SmsSender(), QStringLiteral("+37060000012"));
}

TEST_F(GsmModemTest, AnSmsIsDeletedOnlyOnceItsEventIsKeptAndHandedOverAgainWhenItWasNot) {
  Unlinked();
  std::vector<std::pair<std::function<void()>, std::function<void()>>> held;
  modem_->SetDeletionGate([&](std::function<void()> remove, std::function<void()> lost) {
    held.emplace_back(std::move(remove), std::move(lost));
  });
  const QString header = QStringLiteral("+CMGL: 4,\"REC UNREAD\",\"+37060000004\",,\"24/03/05,14:07:09+08\"");
  const QString text = QStringLiteral("06,1A2B,13001003,050324,140709,00");
  Feed(header);
  Feed(text);
  EXPECT_TRUE(modem_->GsmCommands().isEmpty()) << "held until the event is on disk";
  ASSERT_EQ(held.size(), 1u);
  held[0].second();  // the journal could not keep it
  Feed(header);
  Feed(text);
  EXPECT_EQ(sms_.size(), 2) << "handed over again";
  ASSERT_EQ(held.size(), 2u);
  held[1].first();
  EXPECT_EQ(modem_->GsmCommands(), QStringList{"AT+CMGD=4"});
}

TEST_F(GsmModemTest, OkWithAnEmptyQueueShowsConnectedOnlyOnceInitialised) {
  Unlinked();
  Feed(QStringLiteral("OK"));
  EXPECT_EQ(modem_->StatusText(), QStringLiteral("Not connected"));
  EXPECT_TRUE(statuses_.isEmpty());
}

TEST_F(GsmModemTest, TheSameSettingsKeepTheLinkAndOthersReplaceIt) {
  MakeModem().SetStartUpFinished();
  Connect();
  ASSERT_TRUE(WaitIdleInitialised());
  modem_->ApplySettings();
  Pump();
  EXPECT_EQ(targets_.size(), 1u);
  EXPECT_EQ(fake_.received, kInitCommands) << "a link kept is not initialised again";

  // To a serial port: the converter's link closes as a close does, the port's link opens.
  QPointer<MemoryLink> converter = link_;
  settings_.GsmCommType = TMsCommunicationTypeEnum::COM;
  settings_.GSM_SerialPort = QStringLiteral("/dev/ttyGSM");
  logs_.Clear();
  statuses_.clear();
  modem_->ApplySettings();
  EXPECT_TRUE(converter.isNull());
  EXPECT_EQ(targets_.back(), (TGsmLinkTarget{TMsCommunicationTypeEnum::COM, QStringLiteral("/dev/ttyGSM"), 0}));
  EXPECT_EQ(logs_.display.mid(0, 2), QStringList({"[GSM] Disconnected from IP 127.0.0.1:7001",
                                                  "[GSM] Serial Port /dev/ttyGSM opened"}));
  EXPECT_EQ(statuses_.mid(0, 3), QStringList({"Disconnected", "/dev/ttyGSM opened", "Initializing"}));
  fake_ = test::FakeModem();
  ASSERT_TRUE(WaitIdleInitialised());

  // Another port: the first is let go without a report; the second's opening reports.
  settings_.GSM_SerialPort = QStringLiteral("/dev/ttyGSM2");
  logs_.Clear();
  modem_->ApplySettings();
  EXPECT_TRUE(logs_.important.isEmpty());
  EXPECT_EQ(logs_.display.value(0), QStringLiteral("[GSM] Serial Port /dev/ttyGSM2 opened"));
  EXPECT_EQ(targets_.size(), 3u);
}

TEST_F(GsmModemTest, AnInvalidAddressMakesNoLinkAndNoneClosesTheLink) {
  settings_.GsmCommType = TMsCommunicationTypeEnum::IP;
  settings_.GSM_IP = QStringLiteral("127.0.0");
  settings_.GSM_Port = 1212;
  MakeModem().ApplySettings();
  modem_->ReconnectTick();
  EXPECT_TRUE(logs_.all.isEmpty());
  EXPECT_TRUE(targets_.empty());

  settings_.GSM_IP = QStringLiteral("127.0.0.1");
  Connect();
  ASSERT_TRUE(WaitIdleInitialised());
  QPointer<MemoryLink> converter = link_;
  settings_.GsmCommType = TMsCommunicationTypeEnum::None;
  modem_->ApplySettings();
  EXPECT_TRUE(converter.isNull());
  EXPECT_FALSE(modem_->GsmLinkOpen());
  EXPECT_EQ(modem_->StatusText(), QStringLiteral("Not connected"));
  EXPECT_EQ(modem_->StatusColor(), GsmStatusColor::Black);
  logs_.Clear();
  modem_->ReconnectTick();
  EXPECT_TRUE(logs_.all.isEmpty());
}

// ---- the real links ------------------------------------------------------------------------

// Two linked pseudo-terminals made by socat: the driver opens one end, the fake modem the other,
// opened here as a serial port. Stop ends socat, which closes both ends (a modem unplugged);
// Start makes a new pair under the same names.
class SocatPair {
 public:
  explicit SocatPair(test::FakeModem& modem) : modem_(modem) {
    modemEnd = dir_.path() + QStringLiteral("/modem");
    receiverEnd = dir_.path() + QStringLiteral("/receiver");
    ready = Start();
  }
  ~SocatPair() { Stop(); }

  bool Start() {
    process_.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + modemEnd,
                                             QStringLiteral("pty,raw,echo=0,link=") + receiverEnd});
    const bool started =
        process_.waitForStarted(5000) &&
        QTest::qWaitFor([&] { return QFileInfo::exists(modemEnd) && QFileInfo::exists(receiverEnd); }, 5000);
    modemSide_.setPortName(modemEnd);
    if (!started || !modemSide_.open(QIODevice::ReadWrite)) return false;
    modem_.Attach(&modemSide_);
    return true;
  }
  void Stop() {
    modemSide_.disconnect();
    modemSide_.close();
    process_.terminate();
    if (!process_.waitForFinished(2000)) process_.kill();
    process_.waitForFinished(2000);
  }

  bool ready = false;
  QString modemEnd;
  QString receiverEnd;

 private:
  test::FakeModem& modem_;
  QTemporaryDir dir_;
  QProcess process_;
  QSerialPort modemSide_;
};

class GsmModemLinkTest : public GsmModemTest {
 protected:
  GsmModemLinkTest() { realLinks_ = true; }

  // The driver connects to the fake modem's listener on loopback.
  void ConnectTcp() {
    ASSERT_TRUE(server_.listen(QHostAddress::LocalHost));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { fake_.Attach(server_.nextPendingConnection()); });
    settings_.GsmCommType = TMsCommunicationTypeEnum::IP;
    settings_.GSM_Port = server_.serverPort();
    if (!modem_) MakeModem();
    modem_->ApplySettings();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.attached(); }, 5000));
  }

  QTcpServer server_;
};

TEST_F(GsmModemLinkTest, SerialLinkOverAPseudoTerminalReadsAndDeletesEveryListedSms) {
  SocatPair pair(fake_);
  ASSERT_TRUE(pair.ready);
  fake_.stored = {{"1", "+37060000001", "06,1A2B,13001003,050324,140709,00"},
                  {"12", "+37060000012", "07,1A2B,13001003,050324,140800,00", "REC READ"},
                  {"3", "+37060000003", "06,1A2B,99901003,050324,140900,00", "STO SENT"}};

  settings_.GsmCommType = TMsCommunicationTypeEnum::COM;
  settings_.GSM_SerialPort = pair.receiverEnd;
  MakeModem().SetStartUpFinished();
  modem_->ApplySettings();
  EXPECT_EQ(statuses_.value(0), pair.receiverEnd + QStringLiteral(" opened"));
  ASSERT_TRUE(WaitIdleInitialised());
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake_.stored.isEmpty() && modem_->GsmCommands().isEmpty(); }, 5000));

  EXPECT_EQ(fake_.received.mid(0, kInitCommands.size()), kInitCommands);
  // Every listed SMS is deleted, a stored (sent) one too; deletion 1 is queued beside deletion 12.
  EXPECT_EQ(fake_.received.mid(kInitCommands.size()), QStringList({"AT+CMGD=1", "AT+CMGD=12", "AT+CMGD=3"}));
  EXPECT_EQ(sms_, QStringList({"+37060000001|06,1A2B,13001003,050324,140709,00",
                               "+37060000012|07,1A2B,13001003,050324,140800,00"}));
  EXPECT_EQ(logs_.display.first(), QStringLiteral("[GSM] Serial Port ") + pair.receiverEnd + QStringLiteral(" opened"));
}

TEST_F(GsmModemLinkTest, ASerialModemThatGoesAwayIsAFailureAndTheReconnectOpensItOnceItIsBack) {
  SocatPair pair(fake_);
  ASSERT_TRUE(pair.ready);
  settings_.GsmCommType = TMsCommunicationTypeEnum::COM;
  settings_.GSM_SerialPort = pair.receiverEnd;
  MakeModem().SetStartUpFinished();
  modem_->ApplySettings();
  ASSERT_TRUE(WaitIdleInitialised());

  pair.Stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !modem_->GsmLinkOpen(); }, 5000));
  EXPECT_EQ(logs_.important.filter(QStringLiteral("[GSM] !! SERIAL PORT ") + pair.receiverEnd + " FAILED: ").size(), 1);
  EXPECT_EQ(logs_.important.last(), QStringLiteral("[GSM] Disconnected from ") + pair.receiverEnd);
  EXPECT_EQ(modem_->StatusText(), QStringLiteral("Disconnected"));
  EXPECT_EQ(modem_->StatusColor(), GsmStatusColor::Red);
  EXPECT_EQ(EventTexts(), QStringList{"trouble 7/9999/8 354-00-999"});

  fake_ = test::FakeModem();
  ASSERT_TRUE(pair.Start());
  modem_->ReconnectTick();
  EXPECT_TRUE(modem_->GsmLinkOpen());
  ASSERT_TRUE(WaitIdleInitialised());
  EXPECT_EQ(fake_.received.mid(0, kInitCommands.size()), kInitCommands);
  EXPECT_EQ(EventTexts().last(), QStringLiteral("restore 7/9999/8 354-00-999"));
}

TEST_F(GsmModemLinkTest, ASerialPortThatCannotOpenIsReportedAndRetriedByTheReconnect) {
  settings_.GsmCommType = TMsCommunicationTypeEnum::COM;
  settings_.GSM_SerialPort = dataDir_ + QStringLiteral("no-such-port");
  MakeModem().ApplySettings();
  const QString message = QStringLiteral("[GSM] !! CAN NOT OPEN SERIAL PORT ") + settings_.GSM_SerialPort;
  EXPECT_EQ(logs_.important, QStringList{message});
  EXPECT_EQ(modem_->StatusText(), settings_.GSM_SerialPort + QStringLiteral(" closed"));
  EXPECT_EQ(modem_->StatusColor(), GsmStatusColor::Red);
  EXPECT_TRUE(events_.empty());  // a port that never opened is no modem failure
  modem_->ReconnectTick();
  EXPECT_EQ(logs_.important, QStringList({message, message}));
}

TEST_F(GsmModemLinkTest, OverTcpTheLinkInitialisesAndAPeerCloseShowsDisconnectedUntilTheReconnect) {
  ConnectTcp();
  ASSERT_TRUE(WaitIdleInitialised());
  EXPECT_EQ(fake_.received, kInitCommands);
  const QString target = QStringLiteral("127.0.0.1:") + QString::number(server_.serverPort());
  EXPECT_EQ(logs_.display.value(0), QStringLiteral("[GSM] Connected to IP ") + target);
  QTcpSocket* peer = server_.findChild<QTcpSocket*>();
  ASSERT_NE(peer, nullptr);
  fake_ = test::FakeModem();
  peer->disconnectFromHost();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !modem_->GsmLinkOpen(); }, 5000));
  EXPECT_EQ(logs_.display.last(), QStringLiteral("[GSM] Disconnected from IP ") + target);
  EXPECT_EQ(modem_->StatusText(), QStringLiteral("Disconnected"));
  EXPECT_EQ(modem_->OperatorCaption(), QStringLiteral("GSM Operator: N/A"));
  EXPECT_EQ(modem_->GsmInitState(), TGsmInitState::NotInitialised);
  EXPECT_TRUE(events_.empty());  // a peer's close is no modem failure

  modem_->ReconnectTick();
  EXPECT_EQ(logs_.display.last(), QStringLiteral("[GSM] Trying to connect to IP ") + target);
  ASSERT_TRUE(WaitIdleInitialised());
  EXPECT_EQ(fake_.received, kInitCommands);
}

TEST_F(GsmModemLinkTest, ARefusedConnectionIsAModemFailure) {
  ASSERT_TRUE(server_.listen(QHostAddress::LocalHost));
  settings_.GSM_Port = server_.serverPort();
  server_.close();  // nobody listens there any more
  settings_.GsmCommType = TMsCommunicationTypeEnum::IP;
  MakeModem().ApplySettings();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !events_.empty(); }, 5000));
  EXPECT_EQ(logs_.important.value(0), QStringLiteral("[GSM] IP conn Error 111: Connection refused"));
  EXPECT_EQ(EventTexts(), QStringList{"trouble 7/9999/8 354-00-999"});
  EXPECT_EQ(modem_->StatusText(), QStringLiteral("Disconnected"));
}

TEST_F(GsmModemLinkTest, SettingsNoneClosesTheConnection) {
  ConnectTcp();
  ASSERT_TRUE(WaitIdleInitialised());
  QTcpSocket* peer = server_.findChild<QTcpSocket*>();
  ASSERT_NE(peer, nullptr);
  settings_.GsmCommType = TMsCommunicationTypeEnum::None;
  modem_->ApplySettings();
  EXPECT_EQ(modem_->StatusText(), QStringLiteral("Not connected"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }, 5000));
}

}  // namespace
}  // namespace portiva
