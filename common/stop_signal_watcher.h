#pragma once
// Turns SIGTERM and SIGINT (stop) and SIGHUP (reload the settings) into Qt signals delivered on the
// main thread (self-pipe), so a headless program closes (or the receiver reloads) through its normal
// paths. One instance per process, owned by main.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace portiva {

class TStopSignalWatcher : public QObject {
  Q_OBJECT
 public:
  explicit TStopSignalWatcher(QObject* parent = nullptr);
  ~TStopSignalWatcher() override;

 signals:
  void stopRequested(int signalNumber);
  void reloadRequested();

 private:
  void readSignal();
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace portiva
