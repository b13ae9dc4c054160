#pragma once
// TLog: a simple logger that writes each line at once to its file and hands it to a memo, an LED,
// a sound and a chained log through signals. Single thread; borrows the clock and the chained log.

#include <QObject>
#include <QString>

#include "common/open_log_file.h"

namespace portiva {

class TClock;

class TLog : public QObject {
  Q_OBJECT
 public:
  // Which file a line goes to: none, "<name>.log", "yyyy-MM-dd.log", "<name> yyyy-MM-dd.log",
  // "<name>_yyyyMM.log".
  enum FileModeEnum { kNoFile = 0, kSingleFile = 1, kDailyFile = 2, kNamedDailyFile = 3, kMonthlyFile = 4 };

  // dataDir ends in "/"; the log folder dataDir + subFolder is created now with its parents. An
  // empty soundName means no sound; otherwise the sound is dataDir + "Wav/" + soundName + ".wav".
  // The clock must outlive this object.
  TLog(const QString& dataDir, const QString& subFolder, const QString& name, int mode, const TClock& clock,
       const QString& soundName = QString(), QObject* parent = nullptr);

  // Every text added here is added to chained as well (nullptr for none); chained must outlive this.
  void SetChained(TLog* chained) { chained_ = chained; }

  // Writes "yyyy.MM.dd hh:mm:ss - text" to the file now (throws std::runtime_error on an I/O failure)
  // and emits the signals. A text beginning with NUL asks for a blank line before it.
  void Add(const QString& text);

  QString logFolder() const { return logFolder_; }
  QString lastLine() const { return lastLine_; }

 signals:
  void memoLine(const QString& line);  // a blank-line request arrives as an empty line first
  void ledBlink();                     // news: the LED blinks until its tab is shown
  void playSound(const QString& soundFile);
  void added(const QString& rawText);  // the notification, with the text as given to Add

 private:
  QString FileName() const;

  const int mode_;
  const bool filesOn_;
  const QString logFolder_;  // ends in "/"
  const QString name_;
  const QString soundFile_;
  const TClock& clock_;
  TLog* chained_ = nullptr;
  TOpenLogFile file_;
  QString lastLine_;
  bool blankLine_ = false;
};

}  // namespace portiva
