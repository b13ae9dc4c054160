/*
 * Percentile sorts the samples once and reuses that order until Add clears sorted_; Summary reads
 * four percentiles from it.
 */
#include "tools/unitsim/latency_stats.h"

#include <algorithm>
#include <cmath>

namespace portiva::unitsim {

double TLatencyStats::Percentile(double p) {
  if (samples_.empty()) return 0;
  if (!sorted_) {
    std::sort(samples_.begin(), samples_.end());
    sorted_ = true;
  }
  // Nearest rank: with 10 samples, p 90 gives rank 9 (index 8), and p 0 gives rank 0, raised to 1,
  // the smallest sample.
  const double rank = std::ceil(std::clamp(p, 0.0, 100.0) / 100.0 * double(samples_.size()));
  return samples_[size_t(std::max(1.0, rank)) - 1];
}

QString TLatencyStats::Summary() {
  return QStringLiteral("p50 %1  p90 %2  p99 %3  max %4 ms")
      .arg(Percentile(50), 0, 'f', 3)
      .arg(Percentile(90), 0, 'f', 3)
      .arg(Percentile(99), 0, 'f', 3)
      .arg(Percentile(100), 0, 'f', 3);
}

}  // namespace portiva::unitsim
