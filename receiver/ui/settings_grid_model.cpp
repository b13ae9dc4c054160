/*
 * Table model behind the settings grid: column kKey shows each row's caption, hint and bold header
 * look from SettingsRows, and column kValue holds the editable text in values_ with a valid_ flag
 * per row that paints invalid text red. setData cuts input to the row's length limit and, once
 * post-check is on, validates it through CheckSetValue and keeps the value as the check returns
 * it. LoadFrom refills every row from a settings object with the check suspended and marks all
 * rows valid.
 */
#include "receiver/ui/settings_grid_model.h"

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QPalette>

namespace portiva {

TSettingsGridModel::TSettingsGridModel(TSettings& settings, QObject* parent)
    : QAbstractTableModel(parent), settings_(settings) {
  // Every row starts valid, so nothing is red before the first checked edit.
  valid_.fill(true);
}

int TSettingsGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kSettingsRowCount; }

int TSettingsGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TSettingsGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int id = index.row();
  const TSettingsRowDef& row = SettingsRows()[size_t(id)];
  if (index.column() == kKey) {
    switch (role) {
      case Qt::DisplayRole: return QString::fromUtf8(row.caption);
      case Qt::ToolTipRole: return QString::fromUtf8(row.hint).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      case Qt::BackgroundRole: return QApplication::palette().button();
      case Qt::ForegroundRole: return QBrush(Qt::black);
      case Qt::FontRole: {
        QFont font;
        font.setBold(true);
        return font;
      }
      default: return {};
    }
  }
  switch (role) {
    case Qt::DisplayRole: {
      const QString unitText = QString::fromUtf8(row.unitText);
      // Display appends the unit text after a space; EditRole returns the bare value, so the
      // editor never sees the unit.
      return unitText.isEmpty() ? values_[size_t(id)] : values_[size_t(id)] + QLatin1Char(' ') + unitText;
    }
    case Qt::EditRole: return values_[size_t(id)];
    // An empty QVariant leaves valid rows in the view's default colour.
    case Qt::ForegroundRole: return valid_[size_t(id)] ? QVariant() : QVariant(QBrush(Qt::red));
    default: return {};
  }
}

QVariant TSettingsGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
    return section == kKey ? QStringLiteral("Key") : QStringLiteral("Value");
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TSettingsGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.column() == kValue) f |= Qt::ItemIsEditable;
  return f;
}

bool TSettingsGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.column() != kValue) return false;
  const int id = index.row();
  // Cut to the row's limit here too, for values that arrive without the delegate's capped editor.
  const QString text = value.toString().left(SettingsValueMaxLength(id));
  values_[size_t(id)] = text;
  // With post-check off, as during loading, the text is stored unchecked and the row's valid flag
  // is left as it was.
  if (postCheck_) {
    try {
      const TRowCheck check = CheckSetValue(id, text, settings_);
      valid_[size_t(id)] = check.valid;
      if (check.valid) values_[size_t(id)] = check.value;  // shown as stored (padded key, 3-digit code)
    } catch (const std::exception& e) {
      valid_[size_t(id)] = false;
      if (onError) onError(QStringLiteral("CheckSetValue"), &e);
    }
  }
  emit dataChanged(this->index(id, kKey), this->index(id, kValue));
  return true;
}

void TSettingsGridModel::LoadFrom(const TSettings& settings) {
  // The flag is saved and restored, so a call while post-check is on leaves it on afterwards.
  const bool wasOn = postCheck_;
  postCheck_ = false;
  for (int id = 0; id < kSettingsRowCount; ++id) {
    values_[size_t(id)] = SettingsRowText(id, settings, values_[size_t(id)]);
    valid_[size_t(id)] = true;
  }
  postCheck_ = wasOn;
  // One signal covers the whole table after the loop, instead of one per row.
  emit dataChanged(index(0, 0), index(kSettingsRowCount - 1, 1));
}

}  // namespace portiva
