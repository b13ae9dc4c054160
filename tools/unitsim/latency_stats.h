#pragma once
// Latency samples of a load run and their percentiles (nearest rank). Value type; not thread-safe.

#include <QString>

#include <vector>

namespace portiva::unitsim {

class TLatencyStats {
 public:
  void Add(double ms) { samples_.push_back(ms); sorted_ = false; }
  size_t Count() const { return samples_.size(); }
  // Nearest-rank percentile, p in 0..100; 0 when there are no samples.
  double Percentile(double p);
  // "p50 0.123  p90 ...  p99 ...  max ... ms".
  QString Summary();

 private:
  std::vector<double> samples_;
  bool sorted_ = true;
};

}  // namespace portiva::unitsim
