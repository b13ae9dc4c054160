#pragma once
// TLogMemo: a read-only log tab that takes lines one by one and shows them in batches, one append
// per batch. Main thread only; a widget like any other (owned by its parent).
//
// Appending one line lays that line out at once; under a storm of events that cost the event loop
// more than the events themselves. Waiting lines are shown at most kBatchMs later, kLinesPerTurn
// per event-loop turn (tens of thousands of lines in one append held the loop for a quarter of a
// second), or all at once by Flush().

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

namespace portiva {

class TLogMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  static constexpr int kBatchMs = 50;
  static constexpr int kLinesPerTurn = 500;

  explicit TLogMemo(QWidget* parent = nullptr);

  // Shown with the next batch, after every line added before it.
  void AddLine(const QString& line);
  // Shows every waiting line now.
  void Flush();

 private:
  void ShowBatch();
  void Show(qsizetype count);

  QStringList waiting_;
  QTimer batch_;
};

}  // namespace portiva
