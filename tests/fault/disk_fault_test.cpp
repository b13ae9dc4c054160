// A disk that refuses the receiver's log writes: units keep being answered frame by frame, the
// failure is reported once per log rather than once per line, and writing resumes afterwards.
#include <QDir>
#include <QFile>

#include <algorithm>

#include "tests/fault/load_fixture.h"

namespace portiva {
namespace {

using test::ExpectedAck;
using test::ExpectedNack;
using test::HexText;

const QString kDailyLog = QStringLiteral("Log/All msg/2024-03-05.log");
const QString kImportantLog = QStringLiteral("Log/Imp msg/Imp_msg_202403.log");
const QString kErrorLog = QStringLiteral("Log/Errors.log");

// How the disk refuses: the paths it hits, how it breaks them and how it mends them.
struct DiskFault {
  const char* name;
  QStringList paths;
  enum Kind { kDirectoryInTheWay, kFileInTheWay, kDiskFull } kind;
  int reports;  // error reports expected for the whole outage
};

void PrintTo(const DiskFault& fault, std::ostream* os) { *os << fault.name; }

// A ping whose check byte is wrong: the receiver must NACK it.
QByteArray DamagedPing(int unit, quint16 frameId) {
  QByteArray ping = test::UnitPing(unit, frameId);
  ping[ping.size() - 1] = char(ping.back() ^ 0x5A);
  return ping;
}

class DiskFaultTest : public test::FaultReceiverTest, public ::testing::WithParamInterface<DiskFault> {
 protected:
  void Break(const DiskFault& fault) {
    core().log().WaitUntilWritten();
    for (const QString& path : fault.paths) {
      const QString full = dataDir_ + path;
      switch (fault.kind) {
        case DiskFault::kDirectoryInTheWay:
          QFile::remove(full);
          ASSERT_TRUE(QDir().mkpath(full)) << full.toStdString();
          break;
        case DiskFault::kFileInTheWay:
          ASSERT_TRUE(QDir().rename(full, full + QStringLiteral(".away")));
          ASSERT_TRUE(WriteStringToFile(full, "not a folder"));
          break;
        case DiskFault::kDiskFull:
          QFile::remove(full);
          ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full)) << full.toStdString();
          break;
      }
    }
  }
  void Mend(const DiskFault& fault) {
    for (const QString& path : fault.paths) {
      const QString full = dataDir_ + path;
      if (fault.kind == DiskFault::kDirectoryInTheWay) {
        ASSERT_TRUE(QDir(full).removeRecursively());
      } else {
        ASSERT_TRUE(QFile::remove(full));
      }
    }
  }

  // One round per unit: a ping, a ping with a wrong check byte and a Contact ID event, each
  // answered with exactly the bytes the protocol asks for.
  void TalkRound(test::UnitPeer& peer, int unit, const QByteArray& account, quint16 frameId) {
    EXPECT_EQ(HexText(peer.Exchange(test::UnitPing(unit, frameId))), HexText(ExpectedAck(unit, frameId)))
        << "ping " << frameId;
    EXPECT_EQ(HexText(peer.Exchange(DamagedPing(unit, frameId + 1))), HexText(ExpectedNack(unit, frameId + 1)))
        << "damaged " << frameId;
    const QByteArray event = unitsim::SealFrame(
        unitsim::CidEventFrame(unit, frameId + 2, test::kFaultNow, account, {'1', "130", "01", "003"}), {});
    EXPECT_EQ(HexText(peer.Exchange(event)), HexText(ExpectedAck(unit, frameId + 2))) << "event " << frameId;
  }
};

TEST_P(DiskFaultTest, UnitsAreAnsweredWhileTheLogsRefuseWritesAndTheLogsResumeAfterwards) {
  const DiskFault& fault = GetParam();
  ASSERT_TRUE(StartReceiver());
  QStringList reports;
  QObject::connect(&core().log(), &TReceiverLog::viewerLine, [&](const QString& line, int kind) {
    if (kind == kLogKindError) reports << line;
  });
  auto udp = test::UnitPeer::Udp(core().transport().udpPort());
  auto tcp = test::UnitPeer::Tcp(PanelPort());
  ASSERT_TRUE(udp && tcp);

  Break(fault);
  for (quint16 round = 0; round < 5; ++round) {
    TalkRound(*udp, 0x0101, "1234", 0x1000 + round * 4);
    TalkRound(*tcp, 0x0102, "5678", 0x2000 + round * 4);
  }
  EXPECT_TRUE(tcp->IsConnected());
  core().log().WaitUntilWritten();
  EXPECT_EQ(reports.size(), fault.reports) << reports.join(u'\n').toStdString();
  if (fault.reports == 1) {
    // The Errors log still takes lines: the one report is on disk too.
    const QList<QByteArray> lines = ReadFileToString(dataDir_ + kErrorLog).split('\n');
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QByteArray& line) {
                              return line.contains("ERR in LogImportant, Error Msg: ") &&
                                     line.contains("Imp_msg_202403.log");
                            }),
              1);
  }

  Mend(fault);
  reports.clear();
  // The damaged pings of the rounds were one peer's repeats: the next one is written once their
  // one-second window has ended.
  QTest::qWait(1100);
  TalkRound(*udp, 0x0101, "1234", 0x3000);
  core().log().WaitUntilWritten();
  EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
  // The damaged ping of the round after the mend reaches both files again.
  const QByteArray parseError = "Parse Error!! [ErrTxt=";
  const QByteArray hex = DamagedPing(0x0101, 0x3001).toHex().toUpper();
  for (const QString& file : {kDailyLog, kImportantLog}) {
    const QByteArray text = ReadFileToString(dataDir_ + file);
    EXPECT_TRUE(text.contains(parseError) && text.contains(hex)) << file.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, DiskFaultTest,
    ::testing::Values(
        DiskFault{"LogFilesAreFolders",
                  {kDailyLog, kImportantLog, QStringLiteral("Log/Cmd.log"), QStringLiteral("Log/Accounts/1234.log"),
                   QStringLiteral("Log/Accounts/5678.log")},
                  DiskFault::kDirectoryInTheWay,
                  1},
        // Every writer fails, the Errors log too: one report for it and one for the important log.
        DiskFault{"LogFolderIsAFile", {QStringLiteral("Log")}, DiskFault::kFileInTheWay, 2},
        DiskFault{"DiskFull", {kDailyLog, kImportantLog}, DiskFault::kDiskFull, 1}),
    [](const ::testing::TestParamInfo<DiskFault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace portiva
