/*
 * Builds the devices page. It creates the model and delegate, a filter edit whose TDelayedFilter
 * calls FilterTime, the buttons, the count label, and a table view with fixed column widths. The
 * constructor's connections route header clicks, cell clicks, double clicks and the buttons to the
 * handlers. The count label follows unitCountChanged. Handlers map a view row to a unit through
 * the model and read that unit's record from the source, so they must run after the model holds
 * the row.
 */
#include "common/widgets/devices_panel.h"

#include "common/clock.h"
#include "common/file_utils.h"
#include "common/widgets/copied_note.h"
#include "common/widgets/delayed_filter.h"
#include "common/widgets/device_table_delegate.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace portiva {

TDevicesPanel::TDevicesPanel(TDeviceSource& source, const TClock& clock, TDeviceTableOptions options,
                             QString dataDir, QWidget* parent)
    : QWidget(parent), clock_(clock), dataDir_(std::move(dataDir)) {
  // Model and delegate are parented to the panel and are deleted with it.
  model_ = new TDeviceTableModel(source, clock, std::move(options), this);
  delegate_ = new TDeviceTableDelegate(this);

  filterEdit_ = new QLineEdit(this);
  filterEdit_->setObjectName(QStringLiteral("PDJXPEdit_Filter"));
  filterEdit_->setPlaceholderText(QStringLiteral("Filter"));
  filter_ = new TDelayedFilter(*filterEdit_, [this] { FilterTime(); });
  refresh_ = new QPushButton(QStringLiteral(" Refresh"), this);
  export_ = new QPushButton(QStringLiteral("Export"), this);
  count_ = new QLabel(QStringLiteral("0"), this);
  count_->setObjectName(QStringLiteral("PStaticText1"));
  count_->setMinimumWidth(60);

  view_ = new QTableView(this);
  view_->setObjectName(QStringLiteral("PDJXPDBGrid_TTM"));
  view_->setModel(model_);
  view_->setItemDelegate(delegate_);
  // The view keeps a single current cell. The multi-selection for commands lives in the model and
  // is updated through ClickRow.
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setSelectionBehavior(QAbstractItemView::SelectItems);
  // Double-click is not an edit trigger: it copies the cell through DblClick. Threshold editing
  // starts from a key press.
  view_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
  view_->setWordWrap(false);
  // The column widths are fixed in pixels: a compact font lets the texts fit them.
  QFont font = view_->font();
  // Scales the font to 85%, so 10 pt becomes 8.5 pt.
  font.setPointSizeF(font.pointSizeF() * 0.85);
  view_->setFont(font);
  view_->horizontalHeader()->setFont(font);
  view_->verticalHeader()->setDefaultSectionSize(20);
  view_->verticalHeader()->setFixedWidth(12);  // the indicator column
  view_->horizontalHeader()->setSectionsClickable(true);
  view_->horizontalHeader()->setHighlightSections(false);
  // Widths come from kDeviceColumnWidths, one per column.
  for (int c = 0; c < int(kDeviceColumnWidths.size()); ++c) view_->setColumnWidth(c, kDeviceColumnWidths[size_t(c)]);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Filter:"), this));
  top->addWidget(filterEdit_, 1);
  top->addWidget(refresh_);
  top->addWidget(export_);
  top->addWidget(new QLabel(QStringLiteral("Units:"), this));
  top->addWidget(count_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addLayout(top);
  layout->addWidget(view_, 1);

  note_ = new TCopiedNote(this);

  // Refresh only re-reads every cell; it does not re-filter or re-sort.
  connect(refresh_, &QPushButton::clicked, model_, &TDeviceTableModel::Repaint);
  connect(export_, &QPushButton::clicked, this, &TDevicesPanel::ExportClick);
  // count_ is the context object, so the connection ends if the label goes.
  connect(model_, &TDeviceTableModel::unitCountChanged, count_, [this](int n) { count_->setNum(n); });
  connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TDevicesPanel::TitleClick);
  connect(view_, &QTableView::clicked, this,
          [this](const QModelIndex& index) { CellClick(index, QApplication::keyboardModifiers()); });
  connect(view_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { DblClick(index, QCursor::pos()); });
}

QTimer& TDevicesPanel::filterTimer() { return filter_->timer(); }

int TDevicesPanel::CurrentUnit() const {
  // An empty table gives -1. Without a current index, row 0's unit is returned.
  if (model_->rowCount() == 0) return -1;
  const QModelIndex current = view_->currentIndex();
  return model_->UnitAt(current.isValid() ? current.row() : 0);
}

void TDevicesPanel::GoToUnit(int unit) {
  // Flushing first gives a unit added within the last batch its row before the lookup.
  model_->FlushBatch();
  const int row = model_->RowOfUnit(unit);
  if (row < 0) return;
  // The current column is kept when moving to the unit's row.
  const QModelIndex index = model_->index(row, view_->currentIndex().isValid() ? view_->currentIndex().column() : 0);
  view_->setCurrentIndex(index);
  view_->scrollTo(index);
}

void TDevicesPanel::FilterTime() {
  try {
    model_->ApplyFilter(filterEdit_->text());
    // After re-filtering, the first row becomes current when there is one.
    if (model_->rowCount() > 0) view_->setCurrentIndex(model_->index(0, 0));
  } catch (const std::exception& e) {
    Report("TimerOnce_FilterTime", e);
  }
}

void TDevicesPanel::TitleClick(int column) {
  model_->SortByTitle(column);
  if (model_->rowCount() > 0) view_->setCurrentIndex(model_->index(0, 0));
}

void TDevicesPanel::CellClick(const QModelIndex& index, Qt::KeyboardModifiers keys) {
  if (!index.isValid() || model_->rowCount() == 0) return;
  const int unit = model_->UnitAt(index.row());
  // Only a command cell with remembered commands emits. visualRect is relative to the viewport, so
  // its corner is mapped to screen coordinates.
  if (index.column() == kColCmd && model_->source().Row(unit).commandCount > 0) {
    const QRect cell = view_->visualRect(index);
    emit commandCellClicked(unit, QRect(view_->viewport()->mapToGlobal(cell.topLeft()), cell.size()));
  }
  // The selection is updated on every click, including clicks on the command cell.
  model_->ClickRow(index.row(), keys & Qt::ControlModifier, keys & Qt::ShiftModifier);
}

void TDevicesPanel::DblClick(const QModelIndex& index, const QPoint& globalPos) {
  if (!index.isValid() || model_->rowCount() == 0) return;
  const QString text = DeviceCopyText(model_->source().Row(model_->UnitAt(index.row())), index.column(), clock_.now());
  QClipboard* clipboard = QApplication::clipboard();
  // An empty copy text clears the clipboard, so no older value stays there.
  if (text.isEmpty()) {
    clipboard->clear();
  } else {
    clipboard->setText(text);
  }
  note_->ShowNear(globalPos);
}

QString TDevicesPanel::ProposedExportName() const {
  // The file name is appended directly, so dataDir_ must end in a separator.
  return dataDir_ + DeviceExportFileName(clock_.now());
}

bool TDevicesPanel::ExportTo(const QString& fileName) const {
  // Uses the edit's current text, which may be newer than the filter the grid last applied.
  const QStringList lines = DeviceCsvLines(model_->source(), filterEdit_->text(), clock_.now());
  return WriteStringToFile(fileName, DeviceCsvFileBytes(lines));
}

void TDevicesPanel::ExportClick() {
  QFileDialog dialog(this, QString(), dataDir_, QStringLiteral("CSV File (*.csv)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  dialog.selectFile(ProposedExportName());
  // A cancelled dialog or an empty selection ends the export silently.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString fileName = dialog.selectedFiles().constFirst();
  // The signal is emitted only when the write succeeded.
  if (ExportTo(fileName)) emit exported(fileName);
}

void TDevicesPanel::Report(const char* place, const std::exception& error) const {
  // Without an onError handler, the exception is dropped.
  if (onError) onError(QString::fromLatin1(place), &error);
}

}  // namespace portiva
