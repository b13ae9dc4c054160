/*
 * A tooltip-style label that appears beside the pointer and hides itself when its one-shot timer
 * ends.
 */
#include "common/widgets/copied_note.h"

namespace portiva {

TCopiedNote::TCopiedNote(QWidget* parent)
    : QLabel(QStringLiteral("copied.."), parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("TForm6"));
  setStyleSheet(QStringLiteral("background: yellow; color: black; font-weight: bold; padding-left: 2px;"));
  setFixedHeight(18);
  closeTimer_.setSingleShot(true);
  closeTimer_.setInterval(kShowMs);
  connect(&closeTimer_, &QTimer::timeout, this, &QWidget::hide);
}

void TCopiedNote::ShowNear(const QPoint& globalPos, int width) {
  setFixedWidth(width);
  move(globalPos + QPoint(20, 10));
  show();
  // Restarting on each call keeps the note up a full 500 ms after the latest copy.
  closeTimer_.start();
}

}  // namespace portiva
