#pragma once
// TForm2_CMD: the borderless "Send CMD" popup listing a unit's remembered commands, with "Clear All
// Remembered Commands" and "exit". Main thread only; borrows the devices source, which must outlive it.

#include <QWidget>

class QListWidget;

namespace portiva {

class TDeviceSource;

class TCommandPopup : public QWidget {
  Q_OBJECT
 public:
  explicit TCommandPopup(TDeviceSource& source, QWidget* parent = nullptr);

  // ShowUnitCommands: lists the unit's commands and shows the popup with its top at the cell's top
  // and its right edge at the cell's left edge (screen coordinates).
  void ShowUnitCommands(int unit, const QRect& globalCell);

  int Unit() const { return unit_; }
  QListWidget& list() { return *list_; }
  // btnClearClick: empties the unit's remembered commands, then closes.
  void btnClearClick();

 signals:
  // The remembered commands were cleared: the grid repaints.
  void commandsCleared(int unit);

 private:
  TDeviceSource& source_;
  QListWidget* list_;
  int unit_ = -1;
};

}  // namespace portiva
