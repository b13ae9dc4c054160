#pragma once
// TDelayedFilter: a filter box that waits before filtering: 1.5 s after a key stroke while the
// box holds text (the box turns aqua), 0.1 s once it is emptied (white). A new key stroke restarts
// the wait. Main thread only; borrows the box, which must outlive it (make it the box's child).

#include <QLineEdit>
#include <QTimer>

#include <functional>

namespace portiva {

class TDelayedFilter : public QObject {
  Q_OBJECT
 public:
  static constexpr int kFilterDelayMs = 1500;
  static constexpr int kEmptyFilterDelayMs = 100;

  // fire: the filter's work, run when the wait is over.
  TDelayedFilter(QLineEdit& box, std::function<void()> fire);

  QTimer& timer() { return timer_; }

 private:
  void Changed();

  QLineEdit& box_;
  QTimer timer_;
};

}  // namespace portiva
