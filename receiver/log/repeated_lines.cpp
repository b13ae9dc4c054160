/*
 * Keeps each (peer, kind) seen in the current window in a map that the single-shot timer empties:
 * Add writes the first line and counts later ones, and EndWindow writes the counted ones.
 */
#include "receiver/log/repeated_lines.h"

namespace portiva {

TRepeatedLines::TRepeatedLines(Write write, int windowMs, QObject* parent)
    : QObject(parent), write_(std::move(write)) {
  window_.setSingleShot(true);
  window_.setInterval(windowMs);
  connect(&window_, &QTimer::timeout, this, &TRepeatedLines::EndWindow);
}

void TRepeatedLines::Add(const QString& peer, const QString& kind, const QString& line) {
  // Only a new key gets an empty Held, and first tells whether it was new.
  const auto [it, first] = held_.try_emplace({peer, kind});
  if (first) {
    write_(line);
    // The timer is not restarted while it runs, so a pair first seen late in the window is held
    // for less than a full window.
    if (!window_.isActive()) window_.start();
    return;
  }
  ++it->second.repeats;
  it->second.lastLine = line;
}

void TRepeatedLines::EndWindow() {
  // Taken first: a write may log again, which opens the next window.
  const std::map<std::pair<QString, QString>, Held> ended = std::exchange(held_, {});
  for (const auto& [key, held] : ended) {
    // Pairs seen only once write nothing more; three further lines give "<last line> (repeated 3
    // times)".
    if (held.repeats > 0) write_(held.lastLine + QStringLiteral(" (repeated %1 times)").arg(held.repeats));
  }
}

}  // namespace portiva
