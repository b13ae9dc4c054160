#include "common/widgets/log_tab.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace portiva {

void SetUpLogTab(QPlainTextEdit& tab) {
  tab.setReadOnly(true);
  tab.setUndoRedoEnabled(false);
}

void AppendToLogTab(QPlainTextEdit& tab, const QString& lines) {
  tab.appendPlainText(lines);
  QTextDocument& document = *tab.document();
  const int excess = document.blockCount() - kLogTabMaxLines;
  if (excess <= 0) return;
  // Selected by position, the old lines go without being laid out; the document's own block limit
  // walks them line by line and lays out each (a tenth of the main thread in an event storm).
  QTextCursor cursor(&document);
  cursor.setPosition(document.findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

}  // namespace portiva
