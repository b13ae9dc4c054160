#pragma once
// TWhitelistPanel: the "SMS Whitelist" page: a grid of whitelist slots drawn from the entries
// (gradient by status), the delayed filter, Clear, Import, Export and the Validate... / Remove...
// popup. The whitelist does the work and logs; this page asks the operator first. Main thread
// only; borrows the whitelist, sounds, prompts and clock, which must outlive it.

#include <QAbstractTableModel>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QTableView;

namespace portiva {

class TClock;
class TEventSounds;
class TOperatorPrompts;
class TDelayedFilter;
class TSmsWhitelist;

// The grid's rows: slot numbers only; every cell is read from the whitelist entry.
class TWhitelistModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum { StatusRole = Qt::UserRole + 1 };

  explicit TWhitelistModel(const TSmsWhitelist& whitelist, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  int SlotAt(int row) const { return rows_[size_t(row)]; }
  void SetRows(std::vector<int> slotList);
  void AddSlot(int slot);
  void RemoveSlot(int slot);
  void Repaint();

 private:
  const TSmsWhitelist& whitelist_;
  std::vector<int> rows_;
};

class TWhitelistPanel : public QWidget {
  Q_OBJECT
 public:
  TWhitelistPanel(TSmsWhitelist& whitelist, TEventSounds& sounds, TOperatorPrompts& prompts, const TClock& clock,
                  QString dataDir, QWidget* parent = nullptr);

  TWhitelistModel& model() { return *model_; }
  QTableView& view() { return *view_; }
  QLineEdit& filterEdit() { return *filterEdit_; }
  QLabel& count() { return *count_; }

  // imerOnce_WhiteFilter1Time: the rows of the entries matching the filter, first row current.
  void FilterTime();
  // The popup's and buttons' handlers, on the current row (Clear: on the whole list).
  void ValidateClick();
  void RemoveClick();
  void ClearClick();
  // The Import button's work once a file was chosen.
  void ImportFile(const QString& fileName);

 private:
  int CurrentSlot() const;
  void UpdateCount();

  TSmsWhitelist& whitelist_;
  TEventSounds& sounds_;
  TOperatorPrompts& prompts_;
  const TClock& clock_;
  const QString dataDir_;
  TWhitelistModel* model_;
  QLineEdit* filterEdit_;
  TDelayedFilter* filter_;
  QLabel* count_;
  QTableView* view_;
};

}  // namespace portiva
