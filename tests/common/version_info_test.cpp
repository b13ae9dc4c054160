/*
 * Tests the window caption, built from four version numbers with minor and build zero-padded to
 * two digits, and the user ini path, the program name plus ".ini" under XDG_CONFIG_HOME.
 */
#include "common/version_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace portiva {
namespace {

TEST(VersionCaption, PadsMinorAndBuildToTwoDigits) {
  EXPECT_EQ(VersionCaption({3, 7, 3, 0}), QStringLiteral("Kestrix Vantor (V3.07.3.00)"));
  EXPECT_EQ(VersionCaption({12, 34, 5, 67}), QStringLiteral("Kestrix Vantor (V12.34.5.67)"));
}

TEST(UserIniName, ProgramNameWithIniInXdgConfigHome) {
  // The variable is saved first and restored afterwards so later tests see the original value.
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", "/tmp/portiva-config-test");
  EXPECT_EQ(UserIniName(), QStringLiteral("/tmp/portiva-config-test/test_common.ini"));
  qputenv("XDG_CONFIG_HOME", saved);
}

}  // namespace
}  // namespace portiva
