/*
 * Runs a repeating timer whose ticks set a due flag and post the owner's pump. The pump sends the
 * link test and calls ClearDue.
 */
#include "common/send_test_manager.h"

#include <utility>

namespace portiva {

TSendTestManager::TSendTestManager(int intervalMs, std::function<void()> postPump, QObject* parent)
    : QObject(parent), postPump_(std::move(postPump)) {
  timer_.setInterval(intervalMs);
  connect(&timer_, &QTimer::timeout, this, [this] {
    due_ = true;
    if (postPump_) postPump_();
  });
}

void TSendTestManager::SetActive(bool active) {
  if (active) {
    timer_.start();
  } else {
    timer_.stop();
  }
}

}  // namespace portiva
