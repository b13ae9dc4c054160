#include "receiver/ui/log_memo.h"

#include "common/widgets/log_tab.h"

namespace portiva {

TLogMemo::TLogMemo(QWidget* parent) : QPlainTextEdit(parent) {
  SetUpLogTab(*this);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  batch_.setSingleShot(true);
  connect(&batch_, &QTimer::timeout, this, &TLogMemo::ShowBatch);
}

void TLogMemo::AddLine(const QString& line) {
  waiting_.append(line);
  if (!batch_.isActive()) batch_.start(kBatchMs);
}

void TLogMemo::Flush() {
  batch_.stop();
  Show(waiting_.size());
}

void TLogMemo::ShowBatch() {
  Show(qMin<qsizetype>(waiting_.size(), kLinesPerTurn));
  if (!waiting_.isEmpty()) batch_.start(0);  // the rest on the next turns
}

void TLogMemo::Show(qsizetype count) {
  if (count == 0) return;
  // One append of several lines adds them as separate lines but lays out only what is shown.
  AppendToLogTab(*this, waiting_.first(count).join(QLatin1Char('\n')));
  waiting_.remove(0, count);
}

}  // namespace portiva
