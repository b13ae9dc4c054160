#pragma once
// TLogMemo: a read-only log tab that takes lines one by one and shows them in batches, one append
// per batch. Main thread only; a widget like any other (owned by its parent).
//
// Appending one line lays that line out at once; under a storm of events that cost the event loop
// more than the events themselves. Waiting lines are shown at most kBatchMs later, or at once by
// Flush().

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

namespace portiva {

class TLogMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  static constexpr int kBatchMs = 50;

  explicit TLogMemo(QWidget* parent = nullptr);

  // Shown with the next batch, after every line added before it.
  void AddLine(const QString& line);
  // Shows every waiting line now.
  void Flush();

 private:
  QStringList waiting_;
  QTimer batch_;
};

}  // namespace portiva
