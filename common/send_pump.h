#pragma once
// TSendPump: the send pump of a link server or client. Post() asks for one run of the pump on the
// owner's event loop later; requests made before that run are served by it. Main thread only; a
// member of its owner, whose pump function it calls.

#include <QObject>
#include <functional>

namespace portiva {

class TSendPump {
 public:
  // owner: the object on whose event loop the pump runs; a pending run dies with it.
  TSendPump(QObject* owner, std::function<void()> pump) : owner_(owner), pump_(std::move(pump)) {}

  void Post() {
    if (posted_) return;
    posted_ = true;
    QMetaObject::invokeMethod(
        owner_,
        [this] {
          posted_ = false;  // a post during the run asks for another run
          pump_();
        },
        Qt::QueuedConnection);
  }

 private:
  QObject* owner_;
  std::function<void()> pump_;
  bool posted_ = false;
};

}  // namespace portiva
