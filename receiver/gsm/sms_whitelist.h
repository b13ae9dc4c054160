#pragma once
// TSmsWhitelist: the SMS senders the operator approved, in a fixed table of 65,536 slots (slot 0
// unused), with the checks the SMS intake and the interpreter ask, the supervision's marks, the
// operator's validate/remove/clear, import, export and the file Resources/wdata.csv.
// Main thread only. Borrows the log, sounds, clock and settings, which must outlive it.

#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

#include "receiver/gsm/whitelist_format.h"
#include "receiver/panel/sms_whitelist_check.h"

namespace portiva {

class TClock;
class TEventSounds;
class TReceiverLog;
class TSettings;

class TSmsWhitelist : public QObject, public TSmsWhitelistCheck {
  Q_OBJECT
 public:
  static constexpr int kSlots = 65536;

  // dataDir: the program's data folder, ending in "/".
  TSmsWhitelist(const QString& dataDir, TReceiverLog& log, TEventSounds& sounds, const TClock& clock,
                TSettings& settings, QObject* parent = nullptr);
  ~TSmsWhitelist() override;
  TSmsWhitelist(const TSmsWhitelist&) = delete;
  TSmsWhitelist& operator=(const TSmsWhitelist&) = delete;

  // dataDir + "Resources/wdata.csv".
  QString FileName() const;

  // True when the phone is listed with the status Not authorized.
  bool IsSmsSenderBlocked(const QString& phone) override;
  // Whether an SMS event of this sender is accepted; records the sender either way (an unknown
  // sender is entered as Not authorized). Everything is allowed while UsePhoneWhitelist is off.
  bool CheckSmsWhitelist(const QString& phone, const QString& account, const QString& imei) override;
  // The unit behind the phone lost (true) or regained (false) its communication.
  void SetWhitelistCommState(const QString& phone, bool lost);

  // The operator's actions on one entry (the window asks for confirmation first). ValidatePhone
  // acts only on a Not authorized entry and answers whether it did; RemovePhone on a used slot.
  bool RequiresValidation(int slot) const;
  bool ValidatePhone(int slot);
  void RemovePhone(int slot);
  void ClearWhitelist();

  // Reads a whitelist file or a SIM card list; nothing happens when the file does not exist.
  // startUp: the file's order gives the slots and its times and statuses are kept; otherwise
  // phones are merged into the table. Never throws: faults are reported as "Load_UserDatabase".
  void LoadWhitelist(const QString& fileName, bool startUp);
  // Start-up: loads Resources/wdata.csv when it exists; faults reported as "Load_Whitelist".
  void LoadOnStartUp();
  // The Import button: LoadWhitelist(file, false) and the sound of a finished file action.
  void ImportWhitelist(const QString& fileName);

  // Writes every used slot to Resources/wdata.csv (atomic rewrite). Answers whether it was written;
  // a failure is reported as "SaveWhitelist" and leaves the changed flag set.
  bool SaveWhitelist();
  // The 70 s housekeeping: saves when something changed since the last save.
  void SaveIfChanged();
  // The Export button: writes the entries matching the filter text (all when it is empty).
  bool ExportWhitelist(const QString& fileName, const QString& filterText);
  // "exp_AllPhones_yyyy.MM.dd_hhmmss.csv" for the export dialog.
  static QString ExportFileName(const QDateTime& now);

  // Used slots, in slot order, whose search text holds the trimmed, lower-cased filter (all used
  // slots for an empty filter): the rows of the grid.
  QVector<int> FilterSlots(const QString& filterText) const;

  const TPhoneInfoStruct& Entry(int slot) const { return slots_[slot]; }
  int FindWhitelistPhone(const QString& phone) const;  // slots 1..65535, first exact match; -1
  int UsedCount() const;
  bool WhitelistChanged() const { return changed_; }

 signals:
  // For the grid: a slot got its row, a slot lost its row, all rows went, cells must be redrawn.
  void entryAdded(int slot);
  void entryRemoved(int slot);
  void whitelistCleared();
  void repaintNeeded();

 private:
  int FreeWhitelistSlot() const;
  void ClearWhitelistSlot(int slot);
  void RebuildWhitelistSearchText(int slot);
  void FillSlot(int slot, const QString& phone, const QString& account, const QString& imei,
                const QDateTime& lastMsgTime, int status);
  void LoadLines(const QString& fileName, bool startUp);
  QByteArray FileText(const QString& filterText) const;
  bool WriteList(const QString& fileName, const QByteArray& text);
  void LogLimit(const QString& phone);

  const QString dataDir_;
  TReceiverLog& log_;
  TEventSounds& sounds_;
  const TClock& clock_;
  TSettings& settings_;
  std::unique_ptr<TPhoneInfoStruct[]> slots_;
  bool changed_ = false;
};

}  // namespace portiva
