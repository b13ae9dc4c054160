#pragma once
// A problem a loader found in one of the receiver's files, as a value: the line (from 1; 0 for
// the whole file) and why. Plain data; any thread.

#include <QString>
#include <vector>

namespace portiva {

struct TLineProblem {
  int line = 0;
  QString reason;
};
using LineProblems = std::vector<TLineProblem>;

}  // namespace portiva
