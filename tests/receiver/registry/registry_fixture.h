/*
 * Shared fixture of the registry tests. It gives each test a temporary data folder and a real
 * TReceiverLog driven by a fixed manual clock. The log's three memo signals are collected, with
 * their time stamps stripped, into display, important and errors. Alongside these it keeps the
 * unit table, AllDevices, settings with 15/60/240 thresholds, and hooks that record each call.
 * Helpers build 48-byte database records field by field and read back files, single stored records
 * and thresholds, so tests can compare both memory and disk.
 */
#pragma once
// Shared fixture of the registry tests: a temporary data folder, a real TReceiverLog whose lines
// are recorded without their time stamps, the unit table, AllDevices, settings and recording hooks.

#include "common/clock.h"
#include "receiver/config/settings.h"
#include "receiver/log/event_sounds.h"
#include "receiver/log/receiver_log.h"
#include "receiver/registry/all_devices.h"
#include "receiver/registry/db_format.h"
#include "receiver/registry/registry_hooks.h"
#include "receiver/registry/unit_database.h"
#include "receiver/registry/unit_struct.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace portiva::test {

// Hooks that remember what they were asked, in order.
class RecordingHooks : public TRegistryHooks {
 public:
  // Each call is recorded as "name:unit" with the unit in decimal, so tests compare against
  // strings like "search:66" for unit 0x42.
  void RebuildUnitSearchText(int unit) override { calls << QStringLiteral("search:%1").arg(unit); }
  void AddUnitRow(int unit) override { calls << QStringLiteral("row:%1").arg(unit); }
  void DeleteUnitRow(int unit) override { calls << QStringLiteral("delete:%1").arg(unit); }
  void UpdateUnitCount() override { calls << QStringLiteral("count"); }
  QStringList calls;
};

// The fields of one stored record, as the tests build them.
struct RecordFields {
  quint8 trouble = 0;
  quint8 channel = 0;
  // Written as an 8-byte little-endian integer at dbfield::kImei.
  qint64 imei = 0;
  quint32 ip = 0;
  quint16 port = 0;
  // Seconds counted in the database's time format; 0 reads back as the start of 2000.
  quint32 firstSeconds = 0;
  quint32 lastSeconds = 0;
  QByteArray firmware = QByteArray(3, '\0');
  QByteArray account;  // up to 8 bytes, NUL-padded
  char gsm = 0;
  quint32 lockId = 0;
  quint8 lockStatus = 0;
};

// A current-version 48-byte in-use record.
inline QByteArray MakeRecord(const RecordFields& f) {
  // Fields not set in RecordFields stay zero.
  QByteArray r(kDbRecordSize, '\0');
  auto put = [&r](int offset, const QByteArray& bytes) { r.replace(offset, bytes.size(), bytes); };
  // An in-use byte of 1 marks the record as used; the load treats any other value as free.
  r[dbfield::kInUse] = 1;
  r[dbfield::kTroubleBits] = char(f.trouble);
  r[dbfield::kChannel] = char(f.channel);
  QByteArray imei(8, '\0');
  qToLittleEndian(f.imei, imei.data());
  put(dbfield::kImei, imei);
  put(dbfield::kAddress, DbU32Bytes(f.ip));
  put(dbfield::kPort, DbU16Bytes(f.port));
  put(dbfield::kFirstMsgTime, DbU32Bytes(f.firstSeconds));
  put(dbfield::kLastTestTime, DbU32Bytes(f.lastSeconds));
  put(dbfield::kFirmware, f.firmware);
  // Shorter accounts are padded with NULs to 8 bytes.
  put(dbfield::kAccount, f.account.leftJustified(8, '\0'));
  r[dbfield::kGsmLevel] = f.gsm;
  put(dbfield::kLockId, DbU32Bytes(f.lockId));
  r[dbfield::kLockStatus] = char(f.lockStatus);
  return r;
}

class RegistryTest : public ::testing::Test {
 protected:
  // dataDir_ ends in "/" so file names can be appended directly. Members are initialised in
  // declaration order, and log_ depends on dataDir_, clock_ and sounds_, which are all declared
  // before it.
  RegistryTest()
      : dataDir_(dir_.path() + QStringLiteral("/")),
        clock_(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))),
        log_(dataDir_, clock_, sounds_, nullptr) {
    // The defaults that cleared, freed or reloaded units are expected to fall back to.
    settings_.CommTrouble1 = 15;
    settings_.CommTrouble2 = 60;
    settings_.CommTrouble3 = 240;
    // Empty lines are dropped, so the lists hold only lines with text.
    QObject::connect(&log_, &TReceiverLog::systemMemoLine, [this](const QString& line) {
      if (!line.isEmpty()) display << Strip(line);
    });
    QObject::connect(&log_, &TReceiverLog::importantMemoLine, [this](const QString& line) {
      if (!line.isEmpty()) important << Strip(line);
    });
    QObject::connect(&log_, &TReceiverLog::errorMemoLine, [this](const QString& line) {
      if (!line.isEmpty()) errors << Strip(line);
    });
  }

  // A database over the fixture's folder, table and settings.
  std::unique_ptr<TUnitDatabase> NewDatabase() {
    // Passes the recording hooks, so database calls show up in hooks_.calls.
    return std::make_unique<TUnitDatabase>(dataDir_, log_, units_, allDevices_, settings_, &hooks_);
  }

  QString DbPath() const { return dataDir_ + QStringLiteral("Portiva.db"); }

  void WriteFile(const QString& name, const QByteArray& bytes) const {
    QFile f(dataDir_ + name);
    // An ASSERT here ends only this helper, not the test that called it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }

  QByteArray ReadFile(const QString& name) const {
    QFile f(dataDir_ + name);
    // A missing or unreadable file gives an empty array, which tests use to show that nothing was
    // written.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QByteArray StoredRecord(int unit) const {
    // A unit's record starts at unit × kDbRecordSize. The 64-bit product keeps offsets near the
    // end of the file exact.
    return ReadFile(QStringLiteral("Portiva.db")).mid(qint64(unit) * kDbRecordSize, kDbRecordSize);
  }

  // The cast to quint16 indexes the table the same way the code under test does.
  std::array<qint32, 3> Thresholds(int unit) const { return settings_.UnitCommTrouble[quint16(unit)]; }

  QTemporaryDir dir_;
  const QString dataDir_;
  TManualClock clock_;
  TNoEventSounds sounds_;
  TReceiverLog log_;
  TSettings settings_;
  TUnitTable units_;
  TAllDevices allDevices_;
  RecordingHooks hooks_;
  QStringList display, important, errors;

 private:
  // Memo lines carry "[stamp] " (system log) or "stamp - " (important, errors) before the text.
  static QString Strip(const QString& line) {
    // For example "[07:08:09] Connected to database" becomes "Connected to database", and
    // "2024.05.06 07:08:09 - text" becomes "text".
    static const QRegularExpression stamp(
        QStringLiteral("^(\\[[^\\]]*\\] |\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d - )"));
    return QString(line).remove(stamp);
  }
};

}  // namespace portiva::test
