#pragma once
// TBaseSettingsReader: a settings file bound to its full path, read into GetSettings() and written
// from a TSettings. Main thread only; one reader per use, it keeps no settings of its own.

#include "receiver/config/settings.h"

#include <QString>

#include <exception>
#include <functional>

namespace portiva {

// Who reports a settings error: the place (or the whole text when there is no exception) and the
// exception, or nullptr.
using TSettingsErrorEvent = std::function<void(const QString& place, const std::exception* error)>;

class TBaseSettingsReader {
 public:
  explicit TBaseSettingsReader(QString fileName) : fileName_(std::move(fileName)) {}
  virtual ~TBaseSettingsReader() = default;
  TBaseSettingsReader(const TBaseSettingsReader&) = delete;
  TBaseSettingsReader& operator=(const TBaseSettingsReader&) = delete;

  // Fills the instance of GetSettings() from the file and returns it.
  virtual TSettings& ReadSettings() = 0;
  // Writes the given instance to the file.
  virtual void WriteSettings(const TSettings& settings) = 0;

  const QString& FileName() const { return fileName_; }

  // (sender, place, exception or nullptr); skipped when nobody subscribed.
  std::function<void(TBaseSettingsReader& sender, const QString& place, const std::exception* error)> OnError;

 protected:
  void ReportError(const QString& place, const std::exception* error) {
    if (OnError) OnError(*this, place, error);
  }

 private:
  QString fileName_;
};

}  // namespace portiva
