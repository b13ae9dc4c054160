/*
 * Keeps the table's row order as a vector of unit numbers. data() reads the unit's record from the
 * source for most roles, while unit, picked and alignment roles need no record. Units added by
 * events wait in waiting_ until the single-shot batch timer calls FlushBatch, which inserts them
 * and performs any pending repaint. hasRow_ and isWaiting_ are per-unit flags for units 0 to
 * 65535, giving constant-time duplicate checks, and they must agree with rows_ and waiting_.
 * ApplyFilter rebuilds rows_ from the source, and SortByTitle first inserts the waiting units so
 * they are sorted with the rest.
 */
#include "common/widgets/device_table_model.h"

#include "common/clock.h"

#include <QColor>
#include <QFont>

#include <algorithm>
#include <utility>

namespace portiva {

namespace {

// Unit ID, account and every column from the first threshold column upward are centred.
bool IsCentred(int column) {
  return column == kColUnitId || column == kColAccount || column >= kColCommTr1;
}

// The ICCID of the active SIM is bold: activeSim 1 bolds ICCID 1, and activeSim 2 bolds ICCID 2.
bool IsBold(const TDeviceRow& r, int column) {
  return column == kColAccount || column == kColCmd || (column == kColIccid1 && r.activeSim == 1) ||
         (column == kColIccid2 && r.activeSim == 2);
}

bool IsThresholdColumn(int column) { return column >= kColCommTr1 && column <= kColCommTr3; }

}  // namespace

// The flag vectors have one entry per unit number 0 to 65535. Units outside that range are never
// added.
TDeviceTableModel::TDeviceTableModel(TDeviceSource& source, const TClock& clock, TDeviceTableOptions options,
                                     QObject* parent)
    : QAbstractTableModel(parent),
      source_(source),
      clock_(clock),
      options_(std::move(options)),
      hasRow_(65536, false),
      isWaiting_(65536, false) {
  // Single-shot, and StartBatch starts it only when idle. The first event of a burst therefore
  // fixes the flush at most kBatchMs later, and later events do not push it back.
  batch_.setSingleShot(true);
  connect(&batch_, &QTimer::timeout, this, &TDeviceTableModel::FlushBatch);
}

int TDeviceTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int TDeviceTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kDeviceColumnCount;
}

QVariant TDeviceTableModel::DisplayData(const TDeviceRow& r, int column) const {
  return DeviceCellText(r, column, clock_.now(), options_.accountUpperCase);
}

QVariant TDeviceTableModel::data(const QModelIndex& index, int role) const {
  // The row is range-checked here because UnitAt indexes rows_ without a bound check.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const int unit = UnitAt(index.row());
  const int column = index.column();
  // These roles are answered before the record is fetched, so alignment and picked queries for
  // every cell stay cheap.
  switch (role) {
    case UnitRole: return unit;
    case PickedRole: return selection_.IsUnitSelected(unit);
    case Qt::TextAlignmentRole:
      return IsCentred(column) ? QVariant(int(Qt::AlignCenter)) : QVariant(int(Qt::AlignLeft | Qt::AlignTop));
    default: break;
  }
  const TDeviceRow r = source_.Row(unit);
  switch (role) {
    case Qt::DisplayRole: return DisplayData(r, column);
    case Qt::EditRole:
      // Threshold cells edit the raw number rather than the display text. Column kColCommTr1 + 1
      // reads thresholds[1].
      return IsThresholdColumn(column) ? QVariant(r.thresholds[size_t(column - kColCommTr1)]) : DisplayData(r, column);
    case Qt::FontRole: {
      if (!IsBold(r, column)) return {};
      QFont font;
      font.setBold(true);
      return font;
    }
    case Qt::ForegroundRole:
      if (column == kColAccount) return QColor(90, 90, 90);
      if (column == kColCmd) return QColor(58, 98, 90);
      return QColor(Qt::black);
    case TroubleBitsRole: return r.troubleBits;
    case ChannelRole: return r.channel;
    // Channel 3 has no port. Port 5000 gives ":5000".
    case PortRole: return r.channel == 3 ? QString() : QStringLiteral(":%1").arg(r.port);
    // The level is stored as a character. '3' becomes 3, and anything outside '0' to '4' becomes
    // -1 (no image).
    case GsmLevelRole: return r.gsmLevel >= '0' && r.gsmLevel <= '4' ? r.gsmLevel - '0' : -1;
    // Both the option and the record's flag must be set for the red marking.
    case BadFirmwareRole: return options_.badFirmwareMarking && r.badFirmware;
    default: return {};
  }
}

QVariant TDeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) return {};  // the indicator column shows no numbers
  // Out-of-range sections get the base class's answer.
  if (section < 0 || section >= kDeviceColumnCount) return QAbstractTableModel::headerData(section, orientation, role);
  // QStringList::value gives an empty title when the list is shorter than the column count.
  if (role == Qt::DisplayRole) return options_.titles.value(section);
  return {};
}

Qt::ItemFlags TDeviceTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (options_.editableThresholds && IsThresholdColumn(index.column())) f |= Qt::ItemIsEditable;
  return f;
}

bool TDeviceTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || !options_.editableThresholds || !IsThresholdColumn(index.column())) {
    return false;
  }
  // A value that does not read as a number is ignored.
  bool ok = false;
  // Surrounding spaces are allowed, so " 30 " becomes 30. Text such as "abc" fails the conversion
  // and changes nothing.
  const qint32 minutes = value.toString().trimmed().toInt(&ok);
  // The source receives the threshold number 1-based, so kColCommTr1 becomes 1. If the source
  // refuses, no dataChanged is emitted.
  if (!ok || !source_.SetThreshold(UnitAt(index.row()), index.column() - kColCommTr1 + 1, minutes)) return false;
  emit dataChanged(index, index);
  return true;
}

int TDeviceTableModel::RowOfUnit(int unit) const {
  // The flag rejects absent units before the linear search through rows_.
  if (unit < 0 || unit >= int(hasRow_.size()) || !hasRow_[size_t(unit)]) return -1;
  const auto it = std::find(rows_.begin(), rows_.end(), unit);
  return it == rows_.end() ? -1 : int(it - rows_.begin());
}

void TDeviceTableModel::AddUnitRow(int unit) {
  // Units out of range, already shown or already waiting are ignored, so repeated adds collapse
  // into one row.
  if (unit < 0 || unit >= int(hasRow_.size()) || hasRow_[size_t(unit)] || isWaiting_[size_t(unit)]) return;
  isWaiting_[size_t(unit)] = true;
  waiting_.push_back(unit);
  StartBatch();
}

void TDeviceTableModel::DeleteUnitRow(int unit) {
  // A unit still waiting never had a row inserted, so it leaves the queue with no row signals.
  if (unit >= 0 && unit < int(isWaiting_.size()) && isWaiting_[size_t(unit)]) {
    isWaiting_[size_t(unit)] = false;
    // isWaiting_ guarantees the unit is in waiting_, so find does not return end here.
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), unit));
    return;
  }
  const int row = RowOfUnit(unit);
  if (row < 0) return;
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
  hasRow_[size_t(unit)] = false;
  endRemoveRows();
  emit unitCountChanged(rowCount());
}

void TDeviceTableModel::StartBatch() {
  if (!batch_.isActive()) batch_.start(kBatchMs);
}

void TDeviceTableModel::FlushBatch() {
  // Stopped so that a direct call, as from GoToUnit, does not leave the timer to fire once more.
  batch_.stop();
  InsertWaitingRows();
  // Reads and clears the repaint flag in one step, so one pending repaint is done once.
  if (std::exchange(repaintWaiting_, false)) Repaint();
}

// Units that go between the same two rows are inserted with one signal: a batch of new units in
// ascending order below the table is a single insert.
void TDeviceTableModel::InsertWaitingRows() {
  if (waiting_.empty()) return;
  // Cleared after the move because a moved-from vector's contents are unspecified.
  std::vector<int> units = std::move(waiting_);
  waiting_.clear();
  for (int unit : units) isWaiting_[size_t(unit)] = false;
  // The comparison follows the current unit-order direction, so lower_bound works on rows_ as
  // sorted.
  const auto before = [this](int a, int b) { return descending_ ? a > b : a < b; };
  const bool byUnit = SortedByUnit();
  if (byUnit) std::sort(units.begin(), units.end(), before);
  for (auto first = units.begin(); first != units.end();) {
    // Outside unit order, every waiting unit is appended at the end in arrival order with a single
    // insert.
    const auto at = byUnit ? std::lower_bound(rows_.begin(), rows_.end(), *first, before) : rows_.end();
    auto last = first + 1;
    if (!byUnit) {
      last = units.end();
    } else {
      while (last != units.end() && (at == rows_.end() || before(*last, *at))) ++last;
    }
    const int row = int(at - rows_.begin());
    // The signalled range covers exactly the run, from row to row + run length - 1.
    beginInsertRows(QModelIndex(), row, row + int(last - first) - 1);
    rows_.insert(at, first, last);
    for (auto unit = first; unit != last; ++unit) hasRow_[size_t(*unit)] = true;
    endInsertRows();
    first = last;
  }
  // One count signal per flush, not per run.
  emit unitCountChanged(rowCount());
}

void TDeviceTableModel::ApplyFilter(const QString& text) {
  const QString filter = text.trimmed();
  const Qt::CaseSensitivity cs = options_.caseSensitiveFilter ? Qt::CaseSensitive : Qt::CaseInsensitive;
  // A reset rather than row signals, because the whole row set is replaced.
  beginResetModel();
  rows_.clear();
  std::fill(hasRow_.begin(), hasRow_.end(), false);
  // The waiting units are present: the filter gives them their rows if they match.
  waiting_.clear();
  std::fill(isWaiting_.begin(), isWaiting_.end(), false);
  for (int unit : source_.PresentUnits()) {
    if (!MatchesFilter(source_, unit, filter, cs)) continue;
    rows_.push_back(unit);
    hasRow_[size_t(unit)] = true;
  }
  // New rows carry no sort key: they come in unit order, reversed only under "Unit ID" descending.
  if (SortedByUnit() && descending_) std::reverse(rows_.begin(), rows_.end());
  endResetModel();
  emit unitCountChanged(rowCount());
}

void TDeviceTableModel::SortByTitle(int column) {
  InsertWaitingRows();
  // Clicking the same column flips the direction, and a new column starts ascending. Clicks on 3,
  // 3, 5 give ascending, descending, ascending.
  descending_ = column == sortColumn_ ? !descending_ : false;
  sortColumn_ = column;
  emit layoutAboutToBeChanged();
  SortDeviceUnits(rows_, source_, column, descending_, clock_.now(), options_.lockedForUnknownStatus);
  // The rows were reordered; persistent indexes are not kept across a sort.
  changePersistentIndexList(persistentIndexList(), QModelIndexList(persistentIndexList().size()));
  emit layoutChanged();
}

void TDeviceTableModel::ClickRow(int row, bool ctrl, bool shift) {
  if (row < 0 || row >= rowCount()) return;
  // The full repaint happens only when the selection reports a change.
  if (selection_.Click(UnitAt(row), ctrl, shift)) Repaint();
}

void TDeviceTableModel::Repaint() {
  // An empty table has no index(0, 0), so nothing is signalled.
  if (rows_.empty()) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, kDeviceColumnCount - 1));
}

void TDeviceTableModel::RepaintSoon() {
  // Many calls within one batch produce a single repaint at the flush.
  repaintWaiting_ = true;
  StartBatch();
}

}  // namespace portiva
