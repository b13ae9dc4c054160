#pragma once
// Test fixture for the settings: a fresh GetSettings() instance and a temporary folder per test.
// Single-threaded test use only.

#include "receiver/config/settings.h"

#include <QTemporaryDir>
#include <QString>
#include <gtest/gtest.h>

#include <exception>
#include <utility>
#include <vector>

namespace portiva {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override { ResetSettings(); }

  QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

  // Records reported errors as (place or text, whether an exception came with it).
  auto ErrorRecorder() {
    return [this](const QString& place, const std::exception* error) { errors_.emplace_back(place, error != nullptr); };
  }

  QTemporaryDir dir_;
  std::vector<std::pair<QString, bool>> errors_;
};

}  // namespace portiva
