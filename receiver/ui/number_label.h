#pragma once
// TNumberLabel: a counter of the window's header that may change thousands of times a second and
// shows its latest number at most kShowMs after a change. Main thread only; a widget like any other.
//
// A label's new text asks the layout around it to be worked out again and repaints it at the next
// turn of the event loop; set at every event, under a storm that was every turn.

#include <QLabel>
#include <QTimer>

namespace portiva {

class TNumberLabel : public QLabel {
 public:
  static constexpr int kShowMs = 50;

  explicit TNumberLabel(QWidget* parent = nullptr);

  // Shown with the next batch; the numbers set in between are skipped.
  void SetNumber(int number);

 private:
  int number_ = 0;
  QTimer show_;
};

}  // namespace portiva
