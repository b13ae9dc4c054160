/*
 * Stamps each added text with the clock's time, picks its file from the mode and today's date,
 * appends it there, then emits the memo, LED and sound signals, passes the raw text to the chained
 * log and emits added.
 */
#include "common/t_log.h"

#include <QDir>

#include "common/clock.h"
#include "common/date_text.h"

namespace portiva {

namespace {

// Lets file names be appended to the folder directly.
QString WithSlash(QString folder) {
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

}  // namespace

TLog::TLog(const QString& dataDir, const QString& subFolder, const QString& name, int mode, const TClock& clock,
           const QString& soundName, QObject* parent)
    : QObject(parent),
      mode_(mode),
      filesOn_(mode != kNoFile),
      logFolder_(WithSlash(dataDir + subFolder)),
      name_(name),
      soundFile_(soundName.isEmpty() ? QString() : dataDir + QStringLiteral("Wav/") + soundName + QStringLiteral(".wav")),
      clock_(clock) {
  QDir().mkpath(logFolder_);
}

QString TLog::FileName() const {
  const QDate today = clock_.now().date();
  switch (mode_) {
    case kSingleFile:
      return logFolder_ + name_ + QStringLiteral(".log");
    case kDailyFile:
      return logFolder_ + today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    case kNamedDailyFile:
      return logFolder_ + name_ + QLatin1Char(' ') + today.toString(QStringLiteral("yyyy-MM-dd")) +
             QStringLiteral(".log");
    case kMonthlyFile:
      return logFolder_ + name_ + QLatin1Char('_') + today.toString(QStringLiteral("yyyyMM")) + QStringLiteral(".log");
    // Any other mode, kNoFile included, names no file, and Add then writes none.
    default:
      return QString();
  }
}

void TLog::Add(const QString& text) {
  // The chained log and added get the text with its NUL, so a chained log adds its own blank line
  // too.
  const QString rawText = text;
  QString body = text;
  // A leading NUL is removed and becomes an empty memo line plus an extra CR LF in the file before
  // the stamped line.
  blankLine_ = body.startsWith(QChar(u'\0'));
  if (blankLine_) body.remove(0, 1);
  lastLine_ = DateTimeText(clock_.now()) + QStringLiteral(" - ") + body;

  if (blankLine_) emit memoLine(QString());
  emit memoLine(lastLine_);
  if (filesOn_) {
    const QString fileName = FileName();
    if (!fileName.isEmpty()) {
      file_.Append(fileName, (blankLine_ ? QByteArray("\r\n") : QByteArray()) + lastLine_.toUtf8() + "\r\n");
    }
  }
  emit ledBlink();
  if (!soundFile_.isEmpty()) emit playSound(soundFile_);
  if (chained_) chained_->Add(rawText);
  emit added(rawText);
}

}  // namespace portiva
