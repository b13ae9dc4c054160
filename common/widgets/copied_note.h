#pragma once
// TCopiedNote: the small yellow "copied.." note shown beside the pointer after a double click
// copied a value; it closes itself after 500 ms. Main thread only; parented to the window.

#include <QLabel>
#include <QTimer>

namespace portiva {

class TCopiedNote : public QLabel {
  Q_OBJECT
 public:
  static constexpr int kShowMs = 500;

  explicit TCopiedNote(QWidget* parent = nullptr);

  // Shows the note `width` pixels wide, 20 pixels right of and 10 below the global point.
  void ShowNear(const QPoint& globalPos, int width = 60);
  // TimerOnceShowCopied: the one-shot timer that closes the note.
  QTimer& closeTimer() { return closeTimer_; }

 private:
  QTimer closeTimer_;
};

}  // namespace portiva
