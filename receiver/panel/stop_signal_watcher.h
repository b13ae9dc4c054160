#pragma once
// Turns SIGTERM and SIGINT into a Qt signal delivered on the main thread (self-pipe), so a
// headless receiver closes through its normal shutdown. One instance per process, owned by main.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace portiva {

class StopSignalWatcher : public QObject {
  Q_OBJECT
 public:
  explicit StopSignalWatcher(QObject* parent = nullptr);
  ~StopSignalWatcher() override;

 signals:
  void stopRequested(int signalNumber);

 private:
  void readSignal();
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace portiva
