#pragma once
// The log tabs of both programs: plain-text views that only ever take lines at their end. Free
// functions on the tab; main thread only, like the widget.

class QPlainTextEdit;
class QString;

namespace portiva {

// How many lines a log tab keeps: once it holds more, its oldest lines go. The log files keep
// every line; a window left open for months must not grow without end.
inline constexpr int kLogTabMaxLines = 50'000;

// Read-only and without undo records (nobody edits a log tab; a record per line cost time and memory).
void SetUpLogTab(QPlainTextEdit& tab);
// Appends the lines (separated by '\n') as lines of their own, then lets the oldest beyond
// kLogTabMaxLines go.
void AppendToLogTab(QPlainTextEdit& tab, const QString& lines);

}  // namespace portiva
