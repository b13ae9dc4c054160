#pragma once
// TSettingsGridModel: the settings dialog's 23 key/value rows. A value posted by the operator is
// checked (and stored into the settings) at once; invalid rows show in red. Main thread only;
// borrows the settings, which must outlive it.

#include "receiver/config/settings_rows.h"

#include <QAbstractTableModel>

#include <exception>
#include <functional>

namespace portiva {

class TSettingsGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { kKey = 0, kValue = 1 };

  explicit TSettingsGridModel(TSettings& settings, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Posting a value: with the post-time check on, CheckSetValue stores it and sets the row's verdict.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  QString Value(int id) const { return values_[size_t(id)]; }
  bool IsValid(int id) const { return valid_[size_t(id)]; }
  // Posts a value as the operator would.
  void SetValue(int id, const QString& value) { setData(index(id, kValue), value); }

  // LoadSettings' last step: every row from its setting, all valid, without the post-time check.
  void LoadFrom(const TSettings& settings);
  void SetPostCheck(bool on) { postCheck_ = on; }

  // Reports an exception of the check with the place "CheckSetValue".
  std::function<void(const QString& place, const std::exception* error)> onError;

 private:
  TSettings& settings_;
  std::array<QString, kSettingsRowCount> values_;
  std::array<bool, kSettingsRowCount> valid_{};
  bool postCheck_ = false;
};

}  // namespace portiva
