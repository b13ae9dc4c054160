#pragma once
// TDevicesPanel: the "All Devices" page: filter box with its delayed filter, " Refresh", "Export",
// the unit count and the devices grid (title-click sort, selection clicks, double-click copy).
// Main thread only; owns its model, delegate and timers; borrows the source and the clock.

#include "common/widgets/device_table_model.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace portiva {

class TCopiedNote;
class TDelayedFilter;
class TDeviceTableDelegate;

class TDevicesPanel : public QWidget {
  Q_OBJECT
 public:
  // dataDir: where the export dialog opens (ends in "/").
  TDevicesPanel(TDeviceSource& source, const TClock& clock, TDeviceTableOptions options, QString dataDir,
                QWidget* parent = nullptr);

  TDeviceTableModel& model() { return *model_; }
  QTableView& view() { return *view_; }
  QLineEdit& filterEdit() { return *filterEdit_; }
  QTimer& filterTimer();
  TCopiedNote& copiedNote() { return *note_; }

  // The unit of the current row, or -1 with an empty table.
  int CurrentUnit() const;
  // Makes the unit's row current and scrolls to it (rows waiting for their batch are shown first);
  // nothing when the unit has no row.
  void GoToUnit(int unit);

  // TimerOnce_FilterTime: rebuilds the rows from the filter text and goes to the first row.
  void FilterTime();
  // PDJXPDBGrid_TTMTitleClick.
  void TitleClick(int column);
  // PDJXPDBGrid_TTMCellClick, with the keys held at the click.
  void CellClick(const QModelIndex& index, Qt::KeyboardModifiers keys);
  // PDJXPDBGrid_TTMDblClick: copies the cell's value (or empties the clipboard) and shows the note.
  void DblClick(const QModelIndex& index, const QPoint& globalPos);

  // "exp_AllDevices_yyyy.MM.dd_hhmmss.csv" in the data folder.
  QString ProposedExportName() const;
  // Writes the export (CR LF line ends) for the current filter text; false when the file failed.
  bool ExportTo(const QString& fileName) const;

  // Reports exceptions of the handlers with their place names; unset means silence.
  std::function<void(const QString& place, const std::exception* error)> onError;

 signals:
  // The "Cmd" cell of a unit with remembered commands was clicked; the cell's rectangle on screen.
  void commandCellClicked(int unit, const QRect& globalCell);
  // The export was written (the receiver plays a sound).
  void exported(const QString& fileName);

 private:
  void ExportClick();
  void Report(const char* place, const std::exception& error) const;

  const TClock& clock_;
  const QString dataDir_;
  TDeviceTableModel* model_;
  TDeviceTableDelegate* delegate_;
  QLineEdit* filterEdit_;
  TDelayedFilter* filter_;
  QPushButton* refresh_;
  QPushButton* export_;
  QLabel* count_;
  QTableView* view_;
  TCopiedNote* note_;
};

}  // namespace portiva
