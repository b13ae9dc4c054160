// The systemd unit installed with the receiver: it runs the headless receiver on /var/lib/portiva as a
// notify service with a watchdog and a reload, passes systemd's own check (with ExecStart pointed at
// this build's binary), and its sandbox keeps systemd's exposure score at 2.0 or below.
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
  for (const char* line : {"KillSignal=SIGTERM", "Type=notify", "WatchdogSec=", "Restart=on-failure",
                           "ExecReload=/bin/kill -HUP $MAINPID", "ReadWritePaths=/var/lib/portiva", "SupplementaryGroups=dialout"}) {
    EXPECT_TRUE(unit.contains(QLatin1String(line))) << line;
  }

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

  // The threshold is on systemd's 0..100 scale: 20 is the score 2.0 the README gives as the bound.
  QProcess security;
  security.setProcessChannelMode(QProcess::MergedChannels);
  security.start(systemdAnalyze, {QStringLiteral("security"), QStringLiteral("--offline=true"), QStringLiteral("--threshold=20"), file});
  ASSERT_TRUE(security.waitForFinished(30000));
  EXPECT_EQ(security.exitCode(), 0) << security.readAll().toStdString();
}

}  // namespace
}  // namespace portiva
