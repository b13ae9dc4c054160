#include "receiver/log/receiver_log.h"

#include <QThread>
#include <utility>

#include "common/clock.h"
#include "common/t_log.h"
#include "common/th_log.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/log_line.h"
#include "receiver/log/repeated_lines.h"

namespace portiva {

namespace {

constexpr int kSoundImportant = 2;
constexpr int kSoundError = 3;
constexpr int kLastUnit = 0xFFFF;

}  // namespace

ReceiverLog::ReceiverLog(const QString& dataDir, const Clock& clock, EventSounds& sounds, AccountOf accountOf,
                         QObject* parent)
    : QObject(parent),
      dataDir_(dataDir),
      clock_(clock),
      sounds_(sounds),
      accountOf_(std::move(accountOf)),
      fileLog_(std::make_unique<TThLog>(dataDir + QStringLiteral("Log/All msg/"), clock)),
      importantLog_(std::make_unique<TLog>(dataDir, QStringLiteral("Log/Imp msg"), QStringLiteral("Imp_msg"),
                                           TLog::kMonthlyFile, clock)),
      errorLog_(std::make_unique<TLog>(dataDir, QStringLiteral("Log"), QStringLiteral("Errors"), TLog::kSingleFile,
                                       clock)),
      peerLines_(std::make_unique<TRepeatedLines>([this](const QString& line) { LogImportant(line); })) {
  connect(importantLog_.get(), &TLog::memoLine, this, &ReceiverLog::importantMemoLine);
  connect(importantLog_.get(), &TLog::ledBlink, this, &ReceiverLog::importantNews);
  connect(errorLog_.get(), &TLog::memoLine, this, &ReceiverLog::errorMemoLine);
  connect(errorLog_.get(), &TLog::ledBlink, this, &ReceiverLog::errorNews);
}

// The file logger's destructor writes what is still queued before the worker stops.
ReceiverLog::~ReceiverLog() = default;

QString ReceiverLog::ComposeLine(const QString& text) const { return ComposeLogLine(text, clock_.now()); }

void ReceiverLog::EmitMemoLines(void (ReceiverLog::*memo)(const QString&), const QString& composedLine) {
  if (composedLine.startsWith(QStringLiteral("\r\n"))) {
    emit(this->*memo)(QString());
    emit(this->*memo)(composedLine.mid(2));
  } else {
    emit(this->*memo)(composedLine);
  }
}

QString ReceiverLog::WriteSystemLine(const QString& text, int unit, int kind) {
  // One reading of the clock: the account line, the daily line and its file agree, even at midnight.
  const QDateTime now = clock_.now();
  const QString line = ComposeLogLine(text, now);
  QueueAccountLine(line, unit);
  fileLog_->AddDaily(line, now.date());
  emit viewerLine(line, kind);
  return line;
}

QString ReceiverLog::WriteDisplayLine(const QString& text, int unit) {
  const QString line = WriteSystemLine(text, unit, kLogKindSystem);
  EmitMemoLines(&ReceiverLog::systemMemoLine, ComposeLine(text));
  return line;
}

void ReceiverLog::EchoLine(JournalLevel level, const QString& composedLine) {
  if (echo_) echo_(JournalLines(level, composedLine));
}

void ReceiverLog::LogSystem(const QString& text, int unit, int kind) {
  const QString line = WriteSystemLine(text, unit, kind);
  const JournalLevel level = kind == kLogKindError       ? JournalLevel::kError
                             : kind == kLogKindImportant ? JournalLevel::kImportant
                                                         : JournalLevel::kInfo;
  EchoLine(level, line);
}

void ReceiverLog::LogDisplay(const QString& text, int unit) {
  EchoLine(JournalLevel::kInfo, WriteDisplayLine(text, unit));
}

// A log file that refuses a line must not end the handler that logs it: the unit being served is
// still answered, and the line still reaches the system log, the memos and the viewers. The first
// refusal is reported; later ones stay quiet until the file takes a line again, so a full disk
// gives one report instead of one per line.
void ReceiverLog::AddToLogFile(TLog& log, bool& failing, const QString& text, const QString& place) {
  try {
    log.Add(text);
    failing = false;
  } catch (const std::exception& e) {
    if (std::exchange(failing, true)) return;
    const QString report = QStringLiteral("ERR in %1, Error Msg: %2").arg(place, QString::fromUtf8(e.what()));
    if (&log == errorLog_.get()) {
      // The errors log itself refuses: the report goes where the rest of an error line goes.
      WriteSystemLine(report, -1, kLogKindError);
      EchoLine(JournalLevel::kError, WriteDisplayLine(report, -1));
    } else {
      LogError(report, -1);
    }
  }
}

void ReceiverLog::LogImportant(const QString& text, int unit) {
  sounds_.PlayEventSound(kSoundImportant);
  AddToLogFile(*importantLog_, importantLogFailing_, text, QStringLiteral("LogImportant"));
  WriteSystemLine(text, unit, kLogKindImportant);
  EchoLine(JournalLevel::kImportant, WriteDisplayLine(text, -1));
}

void ReceiverLog::LogImportantFromPeer(const QString& peer, const QString& kind, const QString& text) {
  peerLines_->Add(peer, kind, text);
}

void ReceiverLog::LogError(const QString& text, int unit) {
  sounds_.PlayEventSound(kSoundError);
  AddToLogFile(*errorLog_, errorLogFailing_, text, QStringLiteral("LogError"));
  WriteSystemLine(text, unit, kLogKindError);
  EchoLine(JournalLevel::kError, WriteDisplayLine(text, -1));
}

void ReceiverLog::LogCommand(const QString& text, int unit) {
  LogSystem(text, unit, kLogKindCommand);
  const QString line = ComposeLine(text);
  fileLog_->AddToFile(dataDir_ + QStringLiteral("Log/Cmd.log"), line);
  EmitMemoLines(&ReceiverLog::commandMemoLine, line);
}

void ReceiverLog::LogAccount(const QString& text, int unit) { QueueAccountLine(ComposeLine(text), unit); }

void ReceiverLog::QueueAccountLine(const QString& composedLine, int unit) {
  if (unit < 0 || unit > kLastUnit || !accountOf_) return;
  const QString account = accountOf_(unit);
  if (account.isEmpty()) return;
  fileLog_->AddToFile(dataDir_ + QStringLiteral("Log/Accounts/") + account + QStringLiteral(".log"), composedLine);
}

void ReceiverLog::ReportError(const QString& place, const std::exception* error) {
  try {
    const QString text = error ? QStringLiteral("ERR in %1, Error Msg: %2").arg(place, QString::fromUtf8(error->what()))
                               : QStringLiteral("Error Msg: %1").arg(place);
    LogError(text, -1);
  } catch (...) {
    // Reporting an error must never raise out of the handler that reports it.
  }
}

void ReceiverLog::ReportError(const QString& place, const std::exception& error) { ReportError(place, &error); }

void ReceiverLog::ReportErrorText(const QString& text) {
  try {
    LogError(text, -1);
  } catch (...) {
    // As ReportError: never raise.
  }
}

bool ReceiverLog::HasPending() const { return fileLog_->HasPending(); }

void ReceiverLog::WaitUntilWritten() const {
  while (fileLog_->HasPending()) QThread::msleep(10);
}

}  // namespace portiva
