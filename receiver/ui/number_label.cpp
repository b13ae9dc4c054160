/*
 * SetNumber stores the latest value and arms a one-shot timer whose timeout shows it, so bursts
 * repaint once.
 */
#include "receiver/ui/number_label.h"

namespace portiva {

TNumberLabel::TNumberLabel(QWidget* parent) : QLabel(QStringLiteral("0"), parent) {
  show_.setSingleShot(true);
  connect(&show_, &QTimer::timeout, this, [this] { setNum(number_); });
}

void TNumberLabel::SetNumber(int number) {
  number_ = number;
  if (!show_.isActive()) show_.start(kShowMs);
}

}  // namespace portiva
