#pragma once
// Load mode: many simulated units send pings to the receiver at a total rate (or each again as soon
// as it is acknowledged), and the run reports frames/s and ACK latency. Main thread; owns its links.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "tools/unitsim/latency_stats.h"
#include "tools/unitsim/unit_link.h"
#include "tools/unitsim/unitsim_options.h"

namespace portiva::unitsim {

class TLoadRun : public QObject {
  Q_OBJECT
 public:
  using Printer = std::function<void(const QString&)>;
  TLoadRun(const TUnitSimOptions& options, Printer print, QObject* parent = nullptr);
  void Start();

 signals:
  void finished(bool ok);

 private:
  struct Unit {
    std::unique_ptr<TUnitLink> link;
    int id = 0;
    quint16 frameId = 0;
    qint64 sentAtNs = -1;  // the ping in flight, -1 when none
  };
  bool SendPing(Unit& unit);
  void OnAnswer(Unit& unit, const QByteArray& bytes);
  void Pace();
  void Finish();

  TUnitSimOptions options_;
  Printer print_;
  std::vector<Unit> units_;
  QElapsedTimer clock_;
  QTimer pacer_;
  int connected_ = 0;
  size_t next_ = 0;
  double credit_ = 0;
  qint64 sent_ = 0;
  qint64 answered_ = 0;
  qint64 busySkips_ = 0;
  TLatencyStats latency_;
};

}  // namespace portiva::unitsim
