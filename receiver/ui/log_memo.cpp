#include "receiver/ui/log_memo.h"

namespace portiva {

TLogMemo::TLogMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  batch_.setSingleShot(true);
  batch_.setInterval(kBatchMs);
  connect(&batch_, &QTimer::timeout, this, &TLogMemo::Flush);
}

void TLogMemo::AddLine(const QString& line) {
  waiting_.append(line);
  if (!batch_.isActive()) batch_.start();
}

void TLogMemo::Flush() {
  batch_.stop();
  if (waiting_.isEmpty()) return;
  // One append of several lines adds them as separate lines but lays out only what is shown.
  appendPlainText(waiting_.join(QLatin1Char('\n')));
  waiting_.clear();
}

}  // namespace portiva
