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

TEST(ExeIniName, ProgramNameWithIniBesideTheProgram) {
  const QFileInfo ini(ExeIniName());
  EXPECT_EQ(ini.fileName(), QStringLiteral("test_common.ini"));
  EXPECT_EQ(QDir(ini.absolutePath()), QDir(QCoreApplication::applicationDirPath()));
}

}  // namespace
}  // namespace portiva
