// The tools against the real receiver: a simulated unit's scenario goes in at the panel port and
// its events come out as Contact ID lines or SIA frames at the station simulator.
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "common/file_utils.h"

namespace portiva {
namespace {

// PORTIVA_BIN_DIR is a compile-time string literal, joined to the program name.
QString Bin(const char* name) { return QStringLiteral(PORTIVA_BIN_DIR "/") + QLatin1String(name); }

// Starts a program and stops it (SIGTERM, then kill) when the test ends.
struct Program {
  QProcess process;
  // Holds stdout and stderr merged, appended as they arrive. WaitFor and Captured search all of it
  // from the start.
  QByteArray output;
  Program(const QString& path, const QStringList& args) {
    process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process, &QProcess::readyRead, [this] { output += process.readAll(); });
    process.start(path, args);
  }
  Program(const char* name, const QStringList& args) : Program(Bin(name), args) {}
  // The program gets up to 10 s to exit after SIGTERM before it is killed, so no child outlives
  // the test.
  ~Program() {
    process.terminate();
    if (!process.waitForFinished(10000)) process.kill();
  }
  // qWaitFor keeps the event loop running, so readyRead keeps filling output while it polls. It
  // returns false once ms passes with no match.
  bool WaitFor(const QRegularExpression& pattern, int ms = 10000) {
    return QTest::qWaitFor([&] { return pattern.match(QString::fromLatin1(output)).hasMatch(); }, ms);
  }
  // Returns the first capture group of the first match, or an empty string when nothing matches.
  QString Captured(const QRegularExpression& pattern) {
    return pattern.match(QString::fromLatin1(output)).captured(1);
  }
};

struct Case {
  const char* name;
  const char* protocolSetting;  // MsProtocol of the receiver
  const char* stationProtocol;
  bool serial;                  // the station reads a serial device (a pseudo-terminal pair)
  QStringList unitArgs;         // transport, cipher and scenario
  QStringList expectedAtStation;
};

// Each Case runs the whole chain: station simulator, receiver, then the unit simulator.
class EndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(EndToEnd, ScenarioEventsReachTheStationSimulator) {
  const Case& c = GetParam();
  QTemporaryDir dir;
  std::unique_ptr<Program> serialPair;
  std::unique_ptr<Program> station;
  QString link;
  if (c.serial) {
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty()) GTEST_SKIP() << "socat is not installed";
    const QString receiverEnd = dir.filePath(QStringLiteral("receiver-tty"));
    const QString stationEnd = dir.filePath(QStringLiteral("station-tty"));
    // socat makes two linked pseudo-terminals and puts symlinks at the two paths. The receiver
    // opens one end and the station reads the other.
    serialPair = std::make_unique<Program>(socat, QStringList{"pty,raw,echo=0,link=" + receiverEnd,
                                                              "pty,raw,echo=0,link=" + stationEnd});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(receiverEnd) && QFile::exists(stationEnd); }, 5000));
    // The serial station gets no --protocol; the options test shows --serial with --protocol is
    // refused.
    station = std::make_unique<Program>("portiva-stationsim", QStringList{"--serial", stationEnd});
    ASSERT_TRUE(station->WaitFor(QRegularExpression(QStringLiteral("connected\\n")))) << station->output.toStdString();
    link = QStringLiteral("MsConnectionType=COM\nMsComPort=%1\n").arg(receiverEnd);
  } else {
    // With port 0 the station takes a free port and prints "listening on port N". Captured takes
    // that N for MsPort.
    station = std::make_unique<Program>("portiva-stationsim", QStringList{"--tcp", "0", "--protocol", c.stationProtocol});
    const QRegularExpression listening(QStringLiteral("listening on port (\\d+)"));
    ASSERT_TRUE(station->WaitFor(listening)) << station->output.toStdString();
    link = QStringLiteral("MsConnectionType=IP\nMsIpAddress=127.0.0.1\nMsPort=%1\n").arg(station->Captured(listening));
  }
  // Port 0 for the panel and viewer servers lets the receiver choose free ports. The panel port is
  // then learnt from its log, not from this file.
  WriteStringToFile(dir.filePath(QStringLiteral("appSettings.ini")),
                    QStringLiteral("[MsSettings]\n%1MsProtocol=%2\n"
                                   "[ReceiverSettings]\nTcpUdpSrvPort=0\n"
                                   "[ViewerSettings]\nViewerListenPort=0\nWebViewerPort=0\n")
                        .arg(link, QLatin1String(c.protocolSetting))
                        .toUtf8());
  Program receiver("portiva", {"--headless", "--data-dir", dir.path()});
  // The log line to wait for depends on whether the unit simulator will use TCP or UDP.
  const bool tcp = c.unitArgs.contains(QStringLiteral("--tcp"));
  const QRegularExpression panelPort(tcp ? QStringLiteral("Server Listen TCP Port (\\d+)")
                                         : QStringLiteral("Server Listen UDP Port (\\d+)"));
  QString log;
  // Each call reads every day's log file again, because the receiver's log can be spread over more
  // than one day.
  auto readLog = [&] {
    log.clear();
    const QString folder = dir.filePath(QStringLiteral("Log/All msg"));
    for (const QString& day : QDir(folder).entryList({QStringLiteral("*.log")})) {
      log += QString::fromUtf8(ReadFileToString(folder + QLatin1Char('/') + day));
    }
    return log;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return panelPort.match(readLog()).hasMatch(); }, 10000)) << log.toStdString();
  // In the serial case "connected" was already seen when the station opened its end. Over TCP it
  // can only appear once the running receiver connects to the station.
  if (!c.serial) {
    ASSERT_TRUE(station->WaitFor(QRegularExpression(QStringLiteral("connected\\n")))) << station->output.toStdString();
  }

  // The unit simulator gets the panel port learnt from the log, followed by the case's own
  // arguments.
  Program unit("portiva-unitsim", QStringList{"--port", panelPort.match(log).captured(1)} + c.unitArgs);
  ASSERT_TRUE(unit.process.waitForFinished(20000));
  // Output still unread when the process finished is taken here, so the failure message shows all
  // of it.
  unit.output += unit.process.readAll();
  EXPECT_EQ(unit.process.exitCode(), 0) << unit.output.toStdString();
  for (const QString& expected : c.expectedAtStation) {
    // Each expected text is escaped and so searched for literally, within WaitFor's 10 s.
    EXPECT_TRUE(station->WaitFor(QRegularExpression(QRegularExpression::escape(expected))))
        << expected.toStdString() << "\n" << station->output.toStdString();
  }
  // The station prints this phrase for any received line it could not read as Contact ID.
  EXPECT_FALSE(station->output.contains("not a Contact ID line")) << station->output.toStdString();
}

// Each instance is named after Case::name.
INSTANTIATE_TEST_SUITE_P(
    Tools, EndToEnd,
    ::testing::Values(
        Case{"CidOverUdpAfterFirstContact", "AdemcoCid", "cid", false,
             {"--udp", "--first-contact", "356938035643809", "--account", "1234", "--pings", "2", "--interval", "10",
              "--event", "1,130,01,003", "--event", "3,401,02,015"},
             {"R07 L7 account 1234 E130 group 01 zone 003 ", "R07 L7 account 1234 R401 group 02 zone 015 "}},
        Case{"CidOverSerialFromTcpUnit", "AdemcoCid", "cid", true,
             {"--tcp", "--unit", "0x0100", "--account", "4321", "--event", "1,302,00,000"},
             {"R07 L7 account 4321 E302 group 00 zone 000  \"5077 184321E30200000\" -> ACK"}},
        Case{"SiaOverEncryptedTcp", "SiaIp2013", "sia", false,
             {"--tcp", "--key", "B6E2", "--mode", "1", "--unit", "0x0042", "--account", "5678", "--event",
              "E602,00,000"},
             {"ADM-CID seq", "account 5678 [#5678|1602 00 000] -> ACK"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace portiva
