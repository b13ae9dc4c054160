#pragma once
// TUnitDatabase: the unit database file "Portiva.db" (create, convert, open, load) and the unit
// operations that change both the unit table and the file; what frames change reaches the file in
// batches (FlushPendingWrites). Main thread only. Borrows the log, the unit table, AllDevices, the
// settings and the hooks, which must outlive it; owns the open file, an image of it (3 MB) and the
// lock on the data folder ("Portiva.lock"), all held until it is destroyed.

#include "receiver/registry/all_devices.h"
#include "receiver/registry/db_format.h"
#include "receiver/registry/unit_struct.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <bitset>
#include <memory>

namespace portiva {

class TReceiverLog;
class TRegistryHooks;
class TSettings;

class TUnitDatabase {
 public:
  // dataDir is the program's data folder; hooks may be null (then nothing is asked of others).
  TUnitDatabase(const QString& dataDir, TReceiverLog& log, TUnitTable& units,
                TAllDevices& allDevices, TSettings& settings, TRegistryHooks* hooks = nullptr);
  ~TUnitDatabase();  // flushes the pending writes, closes the file and releases the folder's lock
  TUnitDatabase(const TUnitDatabase&) = delete;
  TUnitDatabase& operator=(const TUnitDatabase&) = delete;

  QString FileName() const { return fileName_; }
  // True once ReadExistDB has opened a file of the right size; stays so for the run.
  bool IsOpen() const;

  // Start-up: locks the data folder for the whole run, then creates a missing file, converts an
  // old one and opens the file. Every failure is logged; false means the receiver must not start.
  bool ConnDB();
  bool CreateNewDB();
  bool ConvertDB10K_to_64K();
  bool ReadExistDB();

  // Loads the open file into the unit table and AllDevices and migrates the old threshold file;
  // the side files are the caller's next steps. False (reported) on any failure.
  bool ReadDB_and_FillU_onStartUp();

  // Writes bytes into the unit's record at the offset, straight to the file. Throws
  // std::runtime_error when the file is not open, the range leaves the record or the write fails.
  void WriteUnitField(int unit, int offset, QByteArrayView bytes);
  // As WriteUnitField, but the file gets the bytes at the next FlushPendingWrites, with every other
  // unit's changed since: the frame path would otherwise cost a write per field and frame. Bytes
  // equal to the stored ones mark nothing. Throws as WriteUnitField, before anything changes.
  void WriteUnitFieldLater(int unit, int offset, QByteArrayView bytes);

  // The unit's last test time (its lastTestTime in the unit table) is written at the next
  // FlushPendingWrites: a unit reporting every second would otherwise cost one write per frame.
  // IDs outside 0..65535 do nothing.
  void StoreLastTestTimeLater(int unit);
  // Writes what the two calls above left waiting, runs of nearby records in one piece each. Throws
  // std::runtime_error when the file is not open or a write fails; the units not yet written stay
  // marked.
  void FlushPendingWrites();

  // The unit's first accepted frame: in use, its table row, AllDevices, and byte 0 of its record
  // (at the next FlushPendingWrites).
  void FirstMessage(int unit);
  // Zeroes the unit in memory and in the file; a few per-connection flags survive (see .cpp).
  void ClearUnit(int unit);
  // ClearUnit, and the unit leaves the devices table and AllDevices. Failures are reported.
  void RemoveUnitFully(int unit);
  // Copies record, thresholds and file record from one unit ID to another; the command buffer
  // stays with each unit. IDs outside 0..65535 do nothing. The copy carries the source's pending
  // bytes and goes to the file at once.
  void CopyUnit(int from, int to);

  // The unit's three thresholds := the current defaults CommTrouble1..3.
  void SetDefaultThresholds(int unit);

 private:
  bool LockDataFolder();
  void LoadUnits(const QByteArray& image);
  bool ConvertFile(qint64 size);
  // Where the field lies in the file; throws when the file is not open or the range leaves the record.
  qint64 FieldPosition(int unit, int offset, qint64 size) const;

  const QString dataDir_;
  const QString fileName_;
  TReceiverLog& log_;
  TUnitTable& units_;
  TAllDevices& allDevices_;
  TSettings& settings_;
  TRegistryHooks* hooks_;
  std::unique_ptr<TRegistryHooks> noHooks_;
  QFile lockFile_;
  QFile file_;
  // The file as it is once the pending writes are done: read when the file opens, changed by
  // every write, so a flush writes runs of it without reading the file first.
  QByteArray image_;
  std::bitset<kDbRecordCount> pending_;          // units whose record in image_ awaits a flush
  std::bitset<kDbRecordCount> lastTestPending_;  // units whose last test time awaits a flush
  int pendingCount_ = 0;                         // units with either bit set
};

}  // namespace portiva
