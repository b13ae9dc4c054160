/*
 * Keeps the unit database file and a full in-memory image of it. ConnDB runs start-up: it locks
 * the data folder, creates a zero-filled file if none exists, converts a file of an old size, and
 * reads the whole file into image_. ReadDB_and_FillU_onStartUp then decodes that image into the
 * unit table. After that, WriteUnitField writes to the file and the image at once.
 * WriteUnitFieldLater and StoreLastTestTimeLater only change the image or mark a unit, and
 * FlushPendingWrites writes the marked records in batches.
 */
#include "receiver/registry/unit_database.h"

#include "common/file_utils.h"
#include "receiver/config/settings.h"
#include "receiver/log/receiver_log.h"
#include "receiver/registry/comm_trouble_migration.h"
#include "receiver/registry/db_format.h"
#include "receiver/registry/registry_hooks.h"

#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/file.h>
#include <unistd.h>

namespace portiva {
namespace {

QString WithSlash(const QString& dir) {
  // "/data" becomes "/data/"; "/data/" is left as it is.
  return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

[[noreturn]] void Fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Reads exactly size bytes at pos, retrying short reads; throws when the file ends first.
QByteArray ReadAt(int fd, qint64 pos, qint64 size) {
  // Left uninitialized because every byte is either filled by the loop or the call throws.
  QByteArray bytes(size, Qt::Uninitialized);
  qint64 done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, bytes.data() + done, size_t(size - done), off_t(pos + done));
    // A read cut short by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(QStringLiteral("Cannot read database: %1").arg(ErrnoText()));
    // pread returns 0 at end of file, which would otherwise loop forever.
    if (n == 0) Fail(QStringLiteral("Cannot read database: file is shorter than expected"));
    done += n;
  }
  return bytes;
}

void WriteAt(int fd, qint64 pos, QByteArrayView bytes) {
  qint64 done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(pos + done));
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes also counts as a failure, so the loop cannot spin without progress.
    if (n <= 0) Fail(QStringLiteral("Err in WriteUnitField: %1").arg(ErrnoText()));
    done += n;
  }
}

// Runs one start-up step; an exception is reported with the step's place name and gives false.
template <typename Step>
bool Reported(TReceiverLog& log, const char* place, Step&& step) {
  try {
    // A step that returns false without throwing passes that false straight through.
    return step();
  } catch (const std::exception& e) {
    log.ReportError(QString::fromLatin1(place), e);
    return false;
  }
}

struct ConversionTexts {
  const char* found;
  const char* saveFailed;
};

ConversionTexts TextsFor(DbVersion version) {
  switch (version) {
    case DbVersion::V1:
      return {"Found Old DB format. Converting Database v1 (max 10000 units) to Database v3 "
              "(max 65535 units)...",
              "Cannot Save new 64K DB while converting 10K_to_64K"};
    case DbVersion::V2:
      return {"Found Old DB format. Converting Database v2 (max 65535 units) to Database v3 "
              "(max 65535 units)...",
              "Cannot Save new 64K DB while converting v2 to v3"};
    // ConvertFile returns early for Unknown and V4, so only V3 reaches this branch.
    default:
      return {"Found Old DB format. Converting Database v3 (max 65535 units) to Database v4 "
              "(max 65535 units)...",
              "Cannot Save new 64K DB while converting v3 to v4"};
  }
}

}  // namespace

TUnitDatabase::TUnitDatabase(const QString& dataDir, TReceiverLog& log, TUnitTable& units,
                             TAllDevices& allDevices, TSettings& settings, TRegistryHooks* hooks)
    : dataDir_(WithSlash(dataDir)),
      fileName_(dataDir_ + QStringLiteral("Portiva.db")),
      log_(log),
      units_(units),
      allDevices_(allDevices),
      settings_(settings),
      hooks_(hooks),
      lockFile_(dataDir_ + QStringLiteral("Portiva.lock")),
      file_(fileName_) {
  // A null hooks pointer is replaced by a base TRegistryHooks whose hooks do nothing, so hooks_ is
  // never null afterwards.
  if (!hooks_) {
    noHooks_ = std::make_unique<TRegistryHooks>();
    hooks_ = noHooks_.get();
  }
}

TUnitDatabase::~TUnitDatabase() {
  try {
    // The destructor catches the flush's exception and reports it instead of letting it escape.
    if (file_.isOpen()) FlushPendingWrites();
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("FlushPendingWrites"), e);
  }
}

bool TUnitDatabase::IsOpen() const { return file_.isOpen(); }

bool TUnitDatabase::ConnDB() {
  // The lock is taken before the database file is checked, created or converted.
  if (!LockDataFolder()) {
    log_.LogError(QStringLiteral("ERROR connecting to DB. Application would not start."));
    return false;
  }
  // Each step's failure stops the later steps.
  return Reported(log_, "ConnDB", [this] {
    if (!QFileInfo::exists(fileName_)) {
      log_.LogDisplay(QStringLiteral("No DB found. Creating new database .."));
      if (!CreateNewDB()) {
        log_.LogError(QStringLiteral("ERROR creating new DB. Application will not run."));
        return false;
      }
      log_.LogDisplay(QStringLiteral("New database created"));
    }
    if (!ConvertDB10K_to_64K()) {
      log_.LogError(QStringLiteral(
          "ERROR checking is to Convert DB10K_to_64K. Application will not run."));
      return false;
    }
    if (!ReadExistDB()) {
      log_.LogError(QStringLiteral("ERROR connecting to DB. Application would not start."));
      return false;
    }
    log_.LogDisplay(QStringLiteral("Connected to database"));
    return true;
  });
}

// Creating and converting replace the database file by a rename, so a lock on the file itself
// comes too late: a second receiver could open the old file or create its own meanwhile. The lock
// file is never replaced, and the lock is taken before the database is looked at.
bool TUnitDatabase::LockDataFolder() {
  return Reported(log_, "ReadExistDB", [this] {
    // A second call does nothing; the lock is held for as long as lockFile_ stays open.
    if (lockFile_.isOpen()) return true;
    if (!lockFile_.open(QIODevice::ReadWrite))
      Fail(QStringLiteral("Cannot open %1: %2").arg(lockFile_.fileName(), lockFile_.errorString()));
    // LOCK_NB makes the call fail at once, instead of waiting, when another process holds the
    // lock.
    if (::flock(lockFile_.handle(), LOCK_EX | LOCK_NB) != 0) {
      const QString why = errno == EWOULDBLOCK ? QStringLiteral("it is in use by another program")
                                               : ErrnoText();
      // Closed before throwing, so a later call starts over by opening the file again.
      lockFile_.close();
      Fail(QStringLiteral("Cannot lock %1: %2").arg(fileName_, why));
    }
    return true;
  });
}

bool TUnitDatabase::CreateNewDB() {
  return Reported(log_, "CreateNewDB", [this] {
    QString error;
    // Every byte is zero, so every record's in-use byte is 0 and every unit loads as unused.
    if (!WriteFileAtomically(fileName_, QByteArray(kDbFileSize, '\0'), &error)) Fail(error);
    return true;
  });
}

bool TUnitDatabase::ConvertDB10K_to_64K() {
  return Reported(log_, "ConvertDB10K_to_64K", [this] {
    const QFileInfo info(fileName_);
    // A missing file needs no conversion and counts as success.
    return !info.exists() ? true : ConvertFile(info.size());
  });
}

// The converted image goes to a temporary file renamed over the old one, so the old file is
// never deleted before the new one is complete: a failure leaves it as it was.
bool TUnitDatabase::ConvertFile(qint64 size) {
  const DbVersion version = DbVersionOfSize(size);
  // A file of unknown size passes through unchanged here; ReadExistDB then rejects any size other
  // than kDbFileSize.
  if (version == DbVersion::Unknown || version == DbVersion::V4) return true;
  const ConversionTexts texts = TextsFor(version);
  log_.LogImportant(QString::fromLatin1(texts.found));

  QFile old(fileName_);
  if (!old.open(QIODevice::ReadOnly))
    Fail(QStringLiteral("Cannot open %1: %2").arg(fileName_, old.errorString()));
  const QByteArray bytes = old.readAll();
  old.close();
  // A short read fails rather than converting a partial image.
  if (bytes.size() != size) Fail(QStringLiteral("Cannot read %1 whole").arg(fileName_));

  if (!WriteFileAtomically(fileName_, ConvertDbImage(version, bytes))) {
    log_.LogError(QString::fromLatin1(texts.saveFailed));
    return false;
  }
  log_.LogDisplay(QStringLiteral("Database converting successfully Finished"));
  return true;
}

bool TUnitDatabase::ReadExistDB() {
  return Reported(log_, "ReadExistDB", [this] {
    // Reopening drops the earlier handle.
    if (file_.isOpen()) file_.close();
    // ExistingOnly stops open from creating an empty file if the database is gone.
    if (!file_.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
      Fail(QStringLiteral("Cannot open %1: %2").arg(fileName_, file_.errorString()));
    if (file_.size() != kDbFileSize) {
      // Closed so that IsOpen stays false for a file of the wrong size.
      file_.close();
      log_.LogError(QStringLiteral(
          "ERROR!! Database size is invalid. Please repair or delete database (Portiva.db) and "
          "launch the application again"));
      return false;
    }
    // The whole file is read once; from here on, image_ stands in for reads of the file.
    image_ = ReadAt(file_.handle(), 0, kDbFileSize);
    return true;
  });
}

bool TUnitDatabase::ReadDB_and_FillU_onStartUp() {
  return Reported(log_, "ReadDB_and_FillU_onStartUp", [this] {
    if (!file_.isOpen()) Fail(QStringLiteral("Database is not open"));
    LoadUnits(image_);
    // Runs after LoadUnits has set the default thresholds of unused units.
    MigrateCommTroubleFile(dataDir_, settings_, log_);
    return true;
  });
}

void TUnitDatabase::LoadUnits(const QByteArray& image) {
  for (int unit = 0; unit < kDbRecordCount; ++unit) {
    const QByteArrayView record(image.constData() + qint64(unit) * kDbRecordSize, kDbRecordSize);
    // Only the value 1 counts as in use; any other byte leaves the unit unused, with default
    // thresholds.
    if (record[dbfield::kInUse] != 1) {
      SetDefaultThresholds(unit);
      continue;
    }
    DecodeDbRecord(record, units_[unit]);
    hooks_->RebuildUnitSearchText(unit);
    hooks_->AddUnitRow(unit);
    allDevices_.Add(unit);
  }
}

qint64 TUnitDatabase::FieldPosition(int unit, int offset, qint64 size) const {
  if (!file_.isOpen()) Fail(QStringLiteral("Err in WriteUnitField: database is not open"));
  // The field must fit inside one record: a 2-byte field at offset kDbRecordSize - 1 is rejected.
  if (!TUnitTable::IsValidId(unit) || offset < 0 || offset + size > kDbRecordSize)
    Fail(QStringLiteral("Err in WriteUnitField: unit %1 offset %2 size %3 out of range")
             .arg(unit).arg(offset).arg(size));
  // Records lie back to back, so unit n's record starts at n * kDbRecordSize.
  return qint64(unit) * kDbRecordSize + offset;
}

void TUnitDatabase::WriteUnitField(int unit, int offset, QByteArrayView bytes) {
  const qint64 pos = FieldPosition(unit, offset, bytes.size());
  WriteAt(file_.handle(), pos, bytes);
  // The image is updated only after the file write succeeds, so a throw leaves the image
  // unchanged.
  std::memcpy(image_.data() + pos, bytes.data(), size_t(bytes.size()));
}

void TUnitDatabase::WriteUnitFieldLater(int unit, int offset, QByteArrayView bytes) {
  char* stored = image_.data() + FieldPosition(unit, offset, bytes.size());
  // Bytes equal to those already stored add no mark, so no write is queued for them.
  if (std::memcmp(stored, bytes.data(), size_t(bytes.size())) == 0) return;
  std::memcpy(stored, bytes.data(), size_t(bytes.size()));
  // pendingCount_ counts units, not fields: a unit already marked by either bitset is not counted
  // again.
  if (!pending_.test(size_t(unit)) && !lastTestPending_.test(size_t(unit))) ++pendingCount_;
  pending_.set(size_t(unit));
}

void TUnitDatabase::StoreLastTestTimeLater(int unit) {
  // The time itself is read at flush, so marking once is enough: the latest value in the unit
  // table is what gets written.
  if (!TUnitTable::IsValidId(unit) || lastTestPending_.test(size_t(unit))) return;
  if (!pending_.test(size_t(unit))) ++pendingCount_;
  lastTestPending_.set(size_t(unit));
}

void TUnitDatabase::FlushPendingWrites() {
  if (pendingCount_ == 0) return;
  if (!file_.isOpen()) Fail(QStringLiteral("Err in FlushPendingWrites: database is not open"));
  // Records closer than a page apart go out as one run: one system call for a run of thousands of
  // units instead of one per unit. The records between them are written as the image holds them,
  // which is what the file holds.
  constexpr int kMaxGap = 4096 / kDbRecordSize;
  constexpr int kMaxRun = 65536 / kDbRecordSize;
  const auto isPending = [this](int unit) { return pending_.test(size_t(unit)) || lastTestPending_.test(size_t(unit)); };
  const auto nextPending = [&](int from) {
    while (from < kDbRecordCount && !isPending(from)) ++from;
    return from;
  };
  for (int first = nextPending(0); first < kDbRecordCount;) {
    int last = first;
    int next = nextPending(first + 1);
    // The next pending unit joins the run while it lies at most kMaxGap records after the last one
    // taken and fewer than kMaxRun records after the first. Otherwise it starts the next run.
    while (next < kDbRecordCount && next - last <= kMaxGap && next - first < kMaxRun) {
      last = next;
      next = nextPending(next + 1);
    }
    const qint64 pos = qint64(first) * kDbRecordSize;
    for (int unit = first; unit <= last; ++unit) {
      if (!lastTestPending_.test(size_t(unit))) continue;
      // The time is encoded into the image just before the write, so the file gets the unit
      // table's value at flush time, not its value when the unit was marked.
      const quint32 seconds = DbSecondsOf(units_[unit].lastTestTime);
      qToLittleEndian(seconds, image_.data() + qint64(unit) * kDbRecordSize + dbfield::kLastTestTime);
    }
    // A single write covers first through last, including the unmarked records in between.
    WriteAt(file_.handle(), pos, QByteArrayView(image_.constData() + pos, qint64(last - first + 1) * kDbRecordSize));
    for (int unit = first; unit <= last; ++unit) {
      // Marks are cleared only after the run's write succeeds. If the write throws, this run and
      // all later runs stay marked for the next flush.
      if (isPending(unit)) {
        pending_.reset(size_t(unit));
        lastTestPending_.reset(size_t(unit));
        --pendingCount_;
      }
    }
    first = next;
  }
}

void TUnitDatabase::FirstMessage(int unit) {
  if (!TUnitTable::IsValidId(unit)) Fail(QStringLiteral("Err in FirstMessage: invalid unit %1").arg(unit));
  // The table, the row and AllDevices change at once; the file's in-use byte waits for the next
  // flush.
  units_[unit].inUse = 1;
  hooks_->AddUnitRow(unit);
  allDevices_.Add(unit);
  WriteUnitFieldLater(unit, dbfield::kInUse, QByteArrayView("\x01", 1));
}

// Flood trouble, the automatic-information flag, the encrypted flag and the cipher mode survive;
// the command buffer is emptied; the connection is let go of without being closed.
void TUnitDatabase::ClearUnit(int unit) {
  if (!TUnitTable::IsValidId(unit)) Fail(QStringLiteral("Err in ClearUnit: invalid unit %1").arg(unit));
  TUnitStruct& u = units_[unit];
  // Starts from a default record and copies only the surviving flags into it.
  TUnitStruct cleared;
  cleared.floodTrouble = u.floodTrouble;
  cleared.autoInfoRequest = u.autoInfoRequest;
  cleared.encrypted = u.encrypted;
  cleared.cipherMode = u.cipherMode;
  // The buffer is carried over, then emptied.
  cleared.commandBuffer = std::move(u.commandBuffer);
  cleared.commandBuffer.clear();
  u = std::move(cleared);
  SetDefaultThresholds(unit);
  // The whole record is zeroed in the file and the image at once, including the in-use byte, so
  // the unit loads as unused.
  WriteUnitField(unit, 0, QByteArray(kDbRecordSize, '\0'));
}

void TUnitDatabase::RemoveUnitFully(int unit) {
  try {
    // The unit is cleared before its row and its AllDevices entry are removed.
    ClearUnit(unit);
    hooks_->DeleteUnitRow(unit);
    allDevices_.Remove(unit);
    hooks_->UpdateUnitCount();
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("RemoveUnitFully"), e);
  }
}

void TUnitDatabase::CopyUnit(int from, int to) {
  // Invalid IDs, or a copy of a unit onto itself, do nothing, without throwing.
  if (!TUnitTable::IsValidId(from) || !TUnitTable::IsValidId(to) || from == to) return;
  // The target keeps its own command buffer through the whole-record copy.
  QStringList ownBuffer = std::move(units_[to].commandBuffer);
  units_[to] = units_[from];
  units_[to].commandBuffer = std::move(ownBuffer);
  settings_.UnitCommTrouble[quint16(to)] = settings_.UnitCommTrouble[quint16(from)];
  if (!file_.isOpen()) Fail(QStringLiteral("Err in CopyUnit: database is not open"));
  QByteArray record = image_.mid(qint64(from) * kDbRecordSize, kDbRecordSize);
  // The source's pending last test time is not in the image yet, so it is encoded into the copy.
  // That keeps the target's record in step with the unit table.
  if (lastTestPending_.test(size_t(from))) {
    qToLittleEndian(DbSecondsOf(units_[from].lastTestTime), record.data() + dbfield::kLastTestTime);
  }
  // Written straight to the file; pending marks on the target are left as they are.
  WriteUnitField(to, 0, record);
  hooks_->RebuildUnitSearchText(to);
}

void TUnitDatabase::SetDefaultThresholds(int unit) {
  settings_.UnitCommTrouble[quint16(unit)] = {settings_.CommTrouble1, settings_.CommTrouble2,
                                              settings_.CommTrouble3};
}

}  // namespace portiva
