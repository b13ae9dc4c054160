#pragma once
// The event-code replacement table of "Resources/app_settings.dat" (lines such as
// replace_cid_code=130=131) and ReplaceCidCode. Main thread only; borrows the log.

#include <QString>
#include <QStringList>

namespace portiva {

class TReceiverLog;

class TCidCodeReplacer {
 public:
  explicit TCidCodeReplacer(TReceiverLog& log) : log_(log) {}

  // Load_AppSettings: keeps every line of the file; a missing file means no replacements.
  void Load(const QString& fileName);
  void SetLines(QStringList lines) { lines_ = std::move(lines); }

  // The event code to use for a 3-character event code. Every matching line is applied in turn,
  // so the last one wins; a replacement that is not 3 characters long is ignored.
  QString ReplaceCidCode(const QString& code) const;

 private:
  TReceiverLog& log_;
  QStringList lines_;
};

}  // namespace portiva
