#pragma once
// TSendTestManager: times the periodic link test of a link server or client. Each tick marks the
// test due and asks the owner to run its send pump, which sends it and clears the mark. Main thread
// only; owned by the server or client whose pump it calls.

#include <QObject>
#include <QTimer>
#include <functional>

namespace portiva {

class TSendTestManager : public QObject {
  Q_OBJECT
 public:
  // postPump: posts the owner's send pump; called on every tick. The timer starts disabled.
  TSendTestManager(int intervalMs, std::function<void()> postPump, QObject* parent = nullptr);

  void SetActive(bool active);
  bool Active() const { return timer_.isActive(); }
  bool Due() const { return due_; }
  void ClearDue() { due_ = false; }

 private:
  QTimer timer_;
  std::function<void()> postPump_;
  bool due_ = false;
};

}  // namespace portiva
