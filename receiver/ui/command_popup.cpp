/*
 * A frameless popup that lists one unit's remembered commands, taken from the device source.
 * ShowUnitCommands sets the unit, refills the list and places the popup beside the clicked cell.
 * The clear button empties that unit's commands through the source and emits commandsCleared so
 * the grid repaints. Both buttons end by closing the popup.
 */
#include "receiver/ui/command_popup.h"

#include "common/device_source.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace portiva {

TCommandPopup::TCommandPopup(TDeviceSource& source, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), source_(source) {
  setObjectName(QStringLiteral("TForm2_CMD"));
  setWindowTitle(QStringLiteral("Send CMD"));
  setFixedSize(145, 162);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("PDJXPListBox1"));
  auto* clear = new QToolButton(this);
  clear->setObjectName(QStringLiteral("btnClear"));
  clear->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
  clear->setToolTip(QStringLiteral("Clear All Remembered Commands"));
  auto* exit = new QToolButton(this);
  exit->setObjectName(QStringLiteral("btnExit"));
  exit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  exit->setToolTip(QStringLiteral("exit"));
  connect(clear, &QToolButton::clicked, this, &TCommandPopup::btnClearClick);
  connect(exit, &QToolButton::clicked, this, &QWidget::close);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(clear);
  buttons->addStretch(1);
  buttons->addWidget(exit);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(list_, 1);
  auto* panel = new QWidget(this);
  panel->setFixedHeight(38);
  panel->setLayout(buttons);
  layout->addWidget(panel);
}

void TCommandPopup::ShowUnitCommands(int unit, const QRect& globalCell) {
  unit_ = unit;
  list_->clear();
  list_->addItems(source_.CommandNames(unit));
  // This puts the right edge on the cell's left edge: a cell whose left is at x 300, with the
  // fixed width of 145, puts the popup at x 155.
  move(globalCell.left() - width(), globalCell.top());
  show();
}

void TCommandPopup::btnClearClick() {
  // unit_ stays -1 until the first ShowUnitCommands. With no unit, or no remembered commands,
  // nothing is cleared and no repaint is asked for, but the popup still closes.
  if (unit_ >= 0 && !source_.CommandNames(unit_).isEmpty()) {
    source_.ClearCommands(unit_);
    emit commandsCleared(unit_);
  }
  close();
}

}  // namespace portiva
