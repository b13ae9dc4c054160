/*
 * Restyles the box and restarts a one-shot timer on each text change; the caller's callback runs
 * when it expires.
 */
#include "common/widgets/delayed_filter.h"

namespace portiva {

TDelayedFilter::TDelayedFilter(QLineEdit& box, std::function<void()> fire) : QObject(&box), box_(box) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, std::move(fire));
  connect(&box_, &QLineEdit::textChanged, this, &TDelayedFilter::Changed);
}

void TDelayedFilter::Changed() {
  const bool hasText = !box_.text().trimmed().isEmpty();
  box_.setStyleSheet(hasText ? QStringLiteral("background: aqua;") : QStringLiteral("background: white;"));
  // start() restarts a running timer, so only the last key stroke counts.
  timer_.start(hasText ? kFilterDelayMs : kEmptyFilterDelayMs);
}

}  // namespace portiva
