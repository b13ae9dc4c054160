/*
 * Shows the SMS whitelist as a filtered grid of slots and turns the operator's clicks into
 * whitelist calls. The model holds only the row-to-slot list and reads every cell from the
 * whitelist, so content changes need only a repaint. Rows change through the whitelist's added,
 * removed and cleared signals, or all at once when FilterTime asks the whitelist for the slots
 * matching the filter text. Validate, Remove and Clear ask for confirmation through the prompts
 * and leave the grid to follow the whitelist's signals.
 */
#include "receiver/ui/whitelist_panel.h"

#include "common/clock.h"
#include "common/widgets/delayed_filter.h"
#include "common/widgets/device_table_delegate.h"
#include "receiver/gsm/sms_whitelist.h"
#include "receiver/gsm/whitelist_format.h"
#include "receiver/log/event_sounds.h"
#include "receiver/panel/operator_prompts.h"

#include <QAction>
#include <QFileDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace portiva {

namespace {

enum Column { kPhone = 0, kAccount, kImei, kLastMsg, kStatus, kColumns };

// Draws a whitelist cell: gradient by status, texts placed as the columns want them.
class WhitelistDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The base paint is never called, so the style's selection background and focus frame are not
  // drawn. A selected row differs only in its pen colour: white on the two dark statuses and blue
  // otherwise.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int status = index.data(TWhitelistModel::StatusRole).toInt();
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    const auto [top, bottom] = Gradient(status);
    FillVerticalGradient(*painter, option.rect, top, bottom);
    // Account and Status are drawn bold, grey and centred without clipping. The other columns are
    // drawn left-aligned from the top with a 2-pixel inset, which is 17 pixels on the left in the
    // Phone column.
    const bool grey = index.column() == kAccount || index.column() == kStatus;
    QColor pen = grey ? QColor(90, 90, 90) : QColor(Qt::black);
    if (selected) pen = status == kPhoneNoCommunication || status == kPhoneNotAuthorized ? Qt::white : Qt::blue;
    painter->setPen(pen);
    QFont font = option.font;
    font.setBold(grey);
    painter->setFont(font);
    const QString text = index.data().toString();
    if (grey) {
      painter->drawText(option.rect, Qt::AlignCenter | Qt::TextDontClip, text);
    } else {
      const int left = index.column() == kPhone ? 17 : 2;
      painter->drawText(option.rect.adjusted(left, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    }
    painter->restore();
  }

  // Top and bottom colours of the cell gradient; any status not listed, including unknown values,
  // gets the plain white-to-grey one.
  static std::pair<QColor, QColor> Gradient(int status) {
    switch (status) {
      case kPhonePending: return {QColor(255, 255, 255), QColor(254, 209, 122)};
      case kPhoneNoCommunication: return {QColor(255, 237, 213), QColor(255, 158, 28)};
      case kPhoneNotAuthorized: return {QColor(255, 193, 139), QColor(255, 123, 0)};
      default: return {QColor(255, 255, 255), QColor(222, 222, 222)};
    }
  }
};

}  // namespace

TWhitelistModel::TWhitelistModel(const TSmsWhitelist& whitelist, QObject* parent)
    : QAbstractTableModel(parent), whitelist_(whitelist) {}

int TWhitelistModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int TWhitelistModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant TWhitelistModel::data(const QModelIndex& index, int role) const {
  // An index past the row list yields nothing instead of reading a slot.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TPhoneInfoStruct& e = whitelist_.Entry(SlotAt(index.row()));
  // StatusRole gives the raw status for the delegate. Only DisplayRole gives text: the account in
  // upper case, and the time and status through the whitelist format helpers.
  if (role == StatusRole) return e.status;
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kPhone: return e.phone;
    case kAccount: return e.account.toUpper();
    case kImei: return e.imei;
    case kLastMsg: return WhitelistTimeText(e.lastMsgTime);
    default: return PhoneStatusText(e.status);
  }
}

QVariant TWhitelistModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical sections get no text, so the narrow row header stays blank.
  if (orientation == Qt::Vertical || role != Qt::DisplayRole) return {};
  static const char* const titles[kColumns] = {"Phone", "Account", "IMEI", "Last Msg Time", "Status"};
  return section >= 0 && section < kColumns ? QString::fromLatin1(titles[section]) : QString();
}

void TWhitelistModel::SetRows(std::vector<int> slotList) {
  beginResetModel();
  rows_ = std::move(slotList);
  endResetModel();
}

void TWhitelistModel::AddSlot(int slot) {
  // Rows stay in slot order, like the table's index.
  const auto at = std::lower_bound(rows_.begin(), rows_.end(), slot);
  if (at != rows_.end() && *at == slot) return;
  const int row = int(at - rows_.begin());
  beginInsertRows(QModelIndex(), row, row);
  rows_.insert(at, slot);
  endInsertRows();
}

void TWhitelistModel::RemoveSlot(int slot) {
  // Linear search; a slot not in the grid, such as one hidden by the filter, is ignored.
  const auto at = std::find(rows_.begin(), rows_.end(), slot);
  if (at == rows_.end()) return;
  const int row = int(at - rows_.begin());
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(at);
  endRemoveRows();
}

void TWhitelistModel::Repaint() {
  // One dataChanged over the whole grid redraws status and time changes without resetting rows or
  // selection. Nothing is sent when the grid is empty, since index(-1, ...) would be invalid.
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
}

TWhitelistPanel::TWhitelistPanel(TSmsWhitelist& whitelist, TEventSounds& sounds, TOperatorPrompts& prompts,
                                 const TClock& clock, QString dataDir, QWidget* parent)
    : QWidget(parent), whitelist_(whitelist), sounds_(sounds), prompts_(prompts), clock_(clock),
      dataDir_(std::move(dataDir)) {
  model_ = new TWhitelistModel(whitelist_, this);
  filterEdit_ = new QLineEdit(this);
  filterEdit_->setObjectName(QStringLiteral("PDJXPEdit1"));
  filterEdit_->setPlaceholderText(QStringLiteral("Filter"));
  // FilterTime is run through TDelayedFilter, which watches the edit.
  filter_ = new TDelayedFilter(*filterEdit_, [this] { FilterTime(); });
  auto* clear = new QPushButton(QStringLiteral("Clear"), this);
  clear->setObjectName(QStringLiteral("RbButton4"));
  auto* import = new QPushButton(QStringLiteral("Import"), this);
  import->setObjectName(QStringLiteral("RbButton2"));
  auto* exportButton = new QPushButton(QStringLiteral("Export"), this);
  exportButton->setObjectName(QStringLiteral("RbButton3"));
  count_ = new QLabel(QStringLiteral("0"), this);
  count_->setObjectName(QStringLiteral("PStaticText2"));

  view_ = new QTableView(this);
  view_->setObjectName(QStringLiteral("phoneGrid1"));
  view_->setModel(model_);
  view_->setItemDelegate(new WhitelistDelegate(view_));
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->verticalHeader()->setDefaultSectionSize(20);
  view_->verticalHeader()->setFixedWidth(12);
  const int widths[kColumns] = {120, 85, 120, 120, 160};
  for (int c = 0; c < kColumns; ++c) view_->setColumnWidth(c, widths[c]);
  view_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* validate = new QAction(QStringLiteral("Validate..."), view_);
  auto* remove = new QAction(QStringLiteral("Remove..."), view_);
  // Delete and Ctrl+Delete trigger Remove only while the grid has focus; both actions also make up
  // the grid's context menu.
  remove->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_Delete)});
  remove->setShortcutContext(Qt::WidgetShortcut);
  view_->addAction(validate);
  view_->addAction(remove);
  connect(validate, &QAction::triggered, this, &TWhitelistPanel::ValidateClick);
  connect(remove, &QAction::triggered, this, &TWhitelistPanel::RemoveClick);
  connect(clear, &QPushButton::clicked, this, &TWhitelistPanel::ClearClick);
  connect(import, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, QString(), dataDir_, QStringLiteral("CSV File (*.csv)"));
    if (!file.isEmpty()) ImportFile(file);
  });
  connect(exportButton, &QPushButton::clicked, this, [this] {
    QFileDialog dialog(this, QString(), dataDir_, QStringLiteral("CSV File (*.csv)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // The suggested name is appended to dataDir_ directly, so dataDir_ is expected to end with a
    // separator; the export is given the current filter text.
    dialog.selectFile(dataDir_ + TSmsWhitelist::ExportFileName(clock_.now()));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      whitelist_.ExportWhitelist(dialog.selectedFiles().constFirst(), filterEdit_->text());
    }
  });

  // Slots added by the whitelist go in without checking the filter text; the next FilterTime
  // applies the filter again.
  connect(&whitelist_, &TSmsWhitelist::entryAdded, this, [this](int slot) {
    model_->AddSlot(slot);
    UpdateCount();
  });
  connect(&whitelist_, &TSmsWhitelist::entryRemoved, this, [this](int slot) {
    model_->RemoveSlot(slot);
    UpdateCount();
  });
  connect(&whitelist_, &TSmsWhitelist::whitelistCleared, this, [this] {
    model_->SetRows({});
    UpdateCount();
  });
  // Status or time changes only need a redraw, because data reads the whitelist live.
  connect(&whitelist_, &TSmsWhitelist::repaintNeeded, model_, &TWhitelistModel::Repaint);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Filter:"), this));
  top->addWidget(filterEdit_, 1);
  top->addWidget(clear);
  top->addWidget(import);
  top->addWidget(exportButton);
  top->addWidget(new QLabel(QStringLiteral("Phones:"), this));
  top->addWidget(count_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addLayout(top);
  layout->addWidget(view_, 1);
  // Fills the grid at start from FilterSlots with the still empty filter text.
  FilterTime();
}

void TWhitelistPanel::FilterTime() {
  const QVector<int> slotList = whitelist_.FilterSlots(filterEdit_->text());
  model_->SetRows(std::vector<int>(slotList.begin(), slotList.end()));
  // Selecting the first row keeps Validate and Remove acting on a row after each refilter; the
  // previous selection is lost.
  if (model_->rowCount() > 0) view_->setCurrentIndex(model_->index(0, 0));
  UpdateCount();
}

int TWhitelistPanel::CurrentSlot() const {
  const QModelIndex current = view_->currentIndex();
  // Returns -1 when no row is current or the current row is past the list, and every action treats
  // that as nothing to do.
  return current.isValid() && current.row() < model_->rowCount() ? model_->SlotAt(current.row()) : -1;
}

void TWhitelistPanel::UpdateCount() { count_->setNum(model_->rowCount()); }

void TWhitelistPanel::ValidateClick() {
  const int slot = CurrentSlot();
  if (slot < 0) return;
  const QString phone = whitelist_.Entry(slot).phone;
  // Only phones the whitelist says need validation can be validated; others get sound 1 and a
  // warning, with no confirmation.
  if (!whitelist_.RequiresValidation(slot)) {
    sounds_.PlayEventSound(1);
    prompts_.Warning(QStringLiteral("Phone [%1] does not require validation (it is only for unauthorized phones).").arg(phone));
    return;
  }
  if (prompts_.Confirm(QStringLiteral("Phone [%1] - Do You really want to validate this phone for SMS Whitelist?").arg(phone))) {
    whitelist_.ValidatePhone(slot);
  }
}

void TWhitelistPanel::RemoveClick() {
  const int slot = CurrentSlot();
  if (slot < 0) return;
  const QString phone = whitelist_.Entry(slot).phone;
  // The grid is not changed here; it follows the whitelist's entryRemoved signal.
  if (prompts_.Confirm(QStringLiteral("Phone [%1] - Do You really want to remove this phone from SMS Whitelist?").arg(phone))) {
    whitelist_.RemovePhone(slot);
  }
}

void TWhitelistPanel::ClearClick() {
  // The check counts grid rows, so when a filter hides every entry no confirmation is asked and
  // nothing is cleared.
  if (model_->rowCount() == 0) return;
  if (prompts_.Confirm(QStringLiteral("Do You really want to clear SMS Whitelist?"))) whitelist_.ClearWhitelist();
}

void TWhitelistPanel::ImportFile(const QString& fileName) {
  filterEdit_->clear();  // the filter timer refills the grid
  whitelist_.ImportWhitelist(fileName);
}

}  // namespace portiva
