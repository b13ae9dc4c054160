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

TReceiverLog::TReceiverLog(const QString& dataDir, const TClock& clock, TEventSounds& sounds, AccountOf accountOf,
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
  connect(importantLog_.get(), &TLog::memoLine, this, &TReceiverLog::importantMemoLine);
  connect(importantLog_.get(), &TLog::ledBlink, this, &TReceiverLog::importantNews);
  connect(errorLog_.get(), &TLog::memoLine, this, &TReceiverLog::errorMemoLine);
  connect(errorLog_.get(), &TLog::ledBlink, this, &TReceiverLog::errorNews);
}

// The file logger's destructor writes what is still queued before the worker stops.
TReceiverLog::~TReceiverLog() = default;

QString TReceiverLog::ComposeLine(const QString& text) const { return ComposeLogLine(text, clock_.now()); }

void TReceiverLog::EmitMemoLines(void (TReceiverLog::*memo)(const QString&), const QString& composedLine) {
  if (composedLine.startsWith(QStringLiteral("\r\n"))) {
    emit(this->*memo)(QString());
    emit(this->*memo)(composedLine.mid(2));
  } else {
    emit(this->*memo)(composedLine);
  }
}

QString TReceiverLog::WriteSystemLine(const QString& text, int unit, int kind) {
  // One reading of the clock: the account line, the daily line and its file agree, even at midnight.
  const QDateTime now = clock_.now();
  const QString line = ComposeLogLine(text, now);
  QueueAccountLine(line, unit);
  fileLog_->AddDaily(line, now.date());
  emit viewerLine(line, kind);
  return line;
}

QString TReceiverLog::WriteDisplayLine(const QString& text, int unit) {
  // The memo shows the line the file got, of the same clock reading.
  const QString line = WriteSystemLine(text, unit, kLogKindSystem);
  EmitMemoLines(&TReceiverLog::systemMemoLine, line);
  return line;
}

void TReceiverLog::EchoLine(JournalLevel level, const QString& composedLine) {
  if (echo_) echo_(JournalLines(level, composedLine));
}

void TReceiverLog::LogSystem(const QString& text, int unit, int kind) {
  const QString line = WriteSystemLine(text, unit, kind);
  const JournalLevel level = kind == kLogKindError       ? JournalLevel::kError
                             : kind == kLogKindImportant ? JournalLevel::kImportant
                                                         : JournalLevel::kInfo;
  EchoLine(level, line);
}

void TReceiverLog::LogDisplay(const QString& text, int unit) {
  EchoLine(JournalLevel::kInfo, WriteDisplayLine(text, unit));
}

// A log file that refuses a line must not end the handler that logs it: the unit being served is
// still answered, and the line still reaches the system log, the memos and the viewers. The first
// refusal is reported; later ones stay quiet until the file takes a line again, so a full disk
// gives one report instead of one per line.
void TReceiverLog::AddToLogFile(TLog& log, bool& failing, const QString& text, const QString& place) {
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

void TReceiverLog::LogImportant(const QString& text, int unit) {
  sounds_.PlayEventSound(kSoundImportant);
  AddToLogFile(*importantLog_, importantLogFailing_, text, QStringLiteral("LogImportant"));
  WriteSystemLine(text, unit, kLogKindImportant);
  EchoLine(JournalLevel::kImportant, WriteDisplayLine(text, -1));
}

void TReceiverLog::LogImportantFromPeer(const QString& peer, const QString& kind, const QString& text) {
  peerLines_->Add(peer, kind, text);
}

void TReceiverLog::LogError(const QString& text, int unit) {
  sounds_.PlayEventSound(kSoundError);
  AddToLogFile(*errorLog_, errorLogFailing_, text, QStringLiteral("LogError"));
  WriteSystemLine(text, unit, kLogKindError);
  EchoLine(JournalLevel::kError, WriteDisplayLine(text, -1));
}

void TReceiverLog::LogCommand(const QString& text, int unit) {
  LogSystem(text, unit, kLogKindCommand);
  const QString line = ComposeLine(text);
  fileLog_->AddToFile(dataDir_ + QStringLiteral("Log/Cmd.log"), line);
  EmitMemoLines(&TReceiverLog::commandMemoLine, line);
}

void TReceiverLog::LogAccount(const QString& text, int unit) { QueueAccountLine(ComposeLine(text), unit); }

void TReceiverLog::QueueAccountLine(const QString& composedLine, int unit) {
  if (unit < 0 || unit > kLastUnit || !accountOf_) return;
  const QString account = accountOf_(unit);
  if (account.isEmpty()) return;
  fileLog_->AddToFile(dataDir_ + QStringLiteral("Log/Accounts/") + account + QStringLiteral(".log"), composedLine);
}

void TReceiverLog::ReportError(const QString& place, const std::exception* error) {
  try {
    const QString text = error ? QStringLiteral("ERR in %1, Error Msg: %2").arg(place, QString::fromUtf8(error->what()))
                               : QStringLiteral("Error Msg: %1").arg(place);
    LogError(text, -1);
  } catch (...) {
    // Reporting an error must never raise out of the handler that reports it.
  }
}

void TReceiverLog::ReportError(const QString& place, const std::exception& error) { ReportError(place, &error); }

void TReceiverLog::ReportErrorText(const QString& text) {
  try {
    LogError(text, -1);
  } catch (...) {
    // As ReportError: never raise.
  }
}

bool TReceiverLog::HasPending() const { return fileLog_->HasPending(); }

void TReceiverLog::WaitUntilWritten() const {
  while (fileLog_->HasPending()) QThread::msleep(10);
}

}  // namespace portiva
