// The systemd unit installed with the receiver: it runs the headless receiver on /var/lib/portiva and
// passes systemd's own check (with ExecStart pointed at this build's binary).
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/file_utils.h"

namespace portiva {
namespace {

TEST(ServiceUnit, RunsTheHeadlessReceiverAndPassesSystemdVerify) {
  QString unit = QString::fromUtf8(ReadFileToString(QStringLiteral(PORTIVA_SOURCE_DIR "/packaging/systemd/portiva.service.in")));
  ASSERT_FALSE(unit.isEmpty());
  EXPECT_TRUE(unit.contains(QStringLiteral("ExecStart=@CMAKE_INSTALL_FULL_BINDIR@/portiva --headless --data-dir /var/lib/portiva")));
  EXPECT_TRUE(unit.contains(QStringLiteral("KillSignal=SIGTERM")));

  const QString systemdAnalyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
  if (systemdAnalyze.isEmpty()) GTEST_SKIP() << "systemd-analyze is not installed";
  unit.replace(QStringLiteral("@CMAKE_INSTALL_FULL_BINDIR@"), QStringLiteral(PORTIVA_BIN_DIR));
  unit.replace(QStringLiteral("@CMAKE_INSTALL_FULL_DOCDIR@"), QStringLiteral("/usr/share/doc/portiva"));
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("portiva.service"));
  ASSERT_TRUE(WriteStringToFile(file, unit.toUtf8()));
  QProcess verify;
  verify.setProcessChannelMode(QProcess::MergedChannels);
  verify.start(systemdAnalyze, {QStringLiteral("verify"), file});
  ASSERT_TRUE(verify.waitForFinished(30000));
  EXPECT_EQ(verify.exitCode(), 0) << verify.readAll().toStdString();
}

}  // namespace
}  // namespace portiva
