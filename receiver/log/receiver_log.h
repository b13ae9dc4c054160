#pragma once
// The receiver's log writers: the system, important, error, command and per-account logs, the
// texts for viewers and the lines for the window's memos. Main thread only; borrows the clock, the
// sounds and the account look-up, which must outlive it; owns the file logger and the two TLogs.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

#include "receiver/log/journal_line.h"

namespace portiva {

class TClock;
class TEventSounds;
class TLog;
class TRepeatedLines;
class TThLog;

// Log kinds handed to the viewer service with each system-log line.
enum ViewerLogKind { kLogKindSystem = 0, kLogKindImportant = 1, kLogKindError = 2, kLogKindCommand = 3 };

class TReceiverLog : public QObject {
  Q_OBJECT
 public:
  // The unit's account text, empty when the unit has none.
  using AccountOf = std::function<QString(int unit)>;

  // dataDir ends in "/"; every log file lives below dataDir + "Log/".
  TReceiverLog(const QString& dataDir, const TClock& clock, TEventSounds& sounds, AccountOf accountOf,
              QObject* parent = nullptr);
  ~TReceiverLog() override;
  TReceiverLog(const TReceiverLog&) = delete;
  TReceiverLog& operator=(const TReceiverLog&) = delete;

  // Unit -1 means none. A text beginning with NUL asks for a blank line before it.
  void LogSystem(const QString& text, int unit = -1, int kind = kLogKindSystem);
  void LogDisplay(const QString& text, int unit = -1);
  void LogImportant(const QString& text, int unit = -1);
  // LogImportant, without a unit, of a line made from a peer's input: the lines of one kind that a
  // peer repeats within a second are counted and written once with the count (TRepeatedLines).
  void LogImportantFromPeer(const QString& peer, const QString& kind, const QString& text);
  void LogError(const QString& text, int unit = -1);
  void LogCommand(const QString& text, int unit = -1);
  void LogAccount(const QString& text, int unit);
  // Never throw: a failure while reporting is swallowed.
  void ReportError(const QString& place, const std::exception* error);
  void ReportError(const QString& place, const std::exception& error);
  void ReportErrorText(const QString& text);

  // Every system-log line is handed here too, once, with its syslog level prefix (JournalLines):
  // a headless receiver writes them to stderr for the journal. Unset: no echo.
  using Echo = std::function<void(const QByteArray& journalLines)>;
  void SetEcho(Echo echo) { echo_ = std::move(echo); }

  // True while lines queued for the files are not all on disk; the close waits for false.
  bool HasPending() const;
  // Blocks, sleeping 10 ms at a time, until every queued line is on disk.
  void WaitUntilWritten() const;

 signals:
  // Every system-log line as written (a blank-line request keeps its leading CR LF), with its kind;
  // for the viewer service's QueueViewerLog.
  void viewerLine(const QString& composedLine, int kind);
  // Lines for the window's memos. A blank-line request arrives as an empty line first.
  void systemMemoLine(const QString& line);     // System Log tab
  void commandMemoLine(const QString& line);    // Command tab
  void importantMemoLine(const QString& line);  // Imp Msg tab
  void errorMemoLine(const QString& line);      // Errors tab
  // A line was added to the important-messages or errors log: its LED starts blinking.
  void importantNews();
  void errorNews();

 private:
  QString ComposeLine(const QString& text) const;  // ComposeLogLine at the clock's now
  // LogSystem and LogDisplay without the echo: the public calls echo each line once, at its level.
  QString WriteSystemLine(const QString& text, int unit, int kind);
  QString WriteDisplayLine(const QString& text, int unit);
  void EchoLine(JournalLevel level, const QString& composedLine);
  void QueueAccountLine(const QString& composedLine, int unit);
  void EmitMemoLines(void (TReceiverLog::*memo)(const QString&), const QString& composedLine);
  // Adds text to one of the two logs written at once; a refused write is reported, not raised.
  void AddToLogFile(TLog& log, bool& failing, const QString& text, const QString& place);

  const QString dataDir_;
  const TClock& clock_;
  TEventSounds& sounds_;
  AccountOf accountOf_;
  Echo echo_;
  std::unique_ptr<TThLog> fileLog_;
  std::unique_ptr<TLog> importantLog_;
  std::unique_ptr<TLog> errorLog_;
  std::unique_ptr<TRepeatedLines> peerLines_;
  // The log's file refused its last line: further refusals are not reported again.
  bool importantLogFailing_ = false;
  bool errorLogFailing_ = false;
};

}  // namespace portiva
