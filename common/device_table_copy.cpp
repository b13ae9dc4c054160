/*
 * Keeps the received device list as raw fixed-size records indexed by unit number, each with a
 * cached search text, plus the sorted list of units received. ApplyDeviceList checks a whole list,
 * rewrites only records whose bytes changed and drops units no longer listed. Row decodes the
 * stored bytes anew on each call through DeviceRowFromRecord. IsPresent needs both a full-size
 * record and a marker byte of 1, which Remove clears.
 */
#include "common/device_table_copy.h"

#include "common/device_record_format.h"
#include "common/local_time.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace portiva {

namespace {

using namespace device_record;

// One slot for each 16-bit unit number, 0..65535; a record naming a higher unit is skipped.
constexpr int kUnitCount = 0x10000;

template <typename T>
T GetLE(const QByteArray& r, int offset) {
  return qFromLittleEndian<T>(r.constData() + offset);
}

// A short string: length byte (cut to the field), then Latin-1 characters.
QString GetShortText(const QByteArray& r, int offset, int maxChars) {
  // The length byte is cut to the field, so a length of 20 in a 15-character field reads 15
  // characters.
  const int n = std::min(int(quint8(r[offset])), maxChars);
  return QString::fromLatin1(r.constData() + offset + 1, n);
}

QDateTime GetTime(const QByteArray& r, int offset) {
  const double days = GetLE<double>(r, offset);
  // Zero, negatives, NaN (which fails the > test) and anything above 3,000,000 give a null
  // date-time, which the table shows as empty.
  if (!(days > 0.0) || days > 3'000'000.0) return {};
  return LocalDateTimeOfDayNumber(days);
}

}  // namespace

TDeviceRow DeviceRowFromRecord(const QByteArray& r) {
  TDeviceRow row;
  row.unit = int(GetLE<quint32>(r, kUnitId));
  row.troubleBits = quint8(r[kTroubleBits]);
  row.channel = quint8(r[kChannel]);
  row.address = GetShortText(r, kAddress, 15);
  row.port = GetLE<qint32>(r, kPort);
  row.lastTestTime = GetTime(r, kLastTestTime);
  row.firstMessageTime = GetTime(r, kFirstMessageTime);
  row.imei = GetShortText(r, kImei, 15);
  // Up to three bytes follow a length byte; FirmwareRawText makes text only of exactly three, so a
  // length of 2 leaves firmwareText empty.
  row.firmwareRaw = r.mid(kFirmwareRaw + 1, std::min(int(quint8(r[kFirmwareRaw])), 3));
  row.firmwareText = FirmwareRawText(row.firmwareRaw);
  row.account = GetShortText(r, kAccount, 8);
  row.gsmLevel = r[kGsmLevel];
  for (int level = 0; level < 3; ++level) row.thresholds[size_t(level)] = GetLE<qint32>(r, kThreshold1 + 4 * level);
  row.commandCount = GetLE<quint16>(r, kCommandsWaiting);
  row.deviceType = quint8(r[kDeviceType]);
  row.deviceName = GetShortText(r, kDeviceName, 30);
  row.iccid1 = GetShortText(r, kIccid1, 20);
  row.iccid2 = GetShortText(r, kIccid2, 20);
  row.activeSim = quint8(r[kActiveSim]);
  row.lockStatus = quint8(r[kLockStatus]);
  return row;
}

TDeviceTableCopy::TDeviceTableCopy() : records_(kUnitCount), searchTexts_(kUnitCount) {}

TDeviceTableCopy::ApplyResult TDeviceTableCopy::ApplyDeviceList(const QByteArray& data) {
  if (data.size() <= 9) return ApplyResult::Ignored;
  const quint32 total = qFromLittleEndian<quint32>(data.constData() + device_table_header::kTotalLength);
  const int format = quint8(data[device_table_header::kFormat]);
  const int n = qFromLittleEndian<quint16>(data.constData() + device_table_header::kCount);
  // An empty list is taken without the length and format checks below, and reports Ignored when
  // the copy already held nothing.
  if (n == 0) {
    if (IsEmpty()) return ApplyResult::Ignored;
    Clear();
    return ApplyResult::Emptied;
  }
  // The declared total and the record count must both match the real size exactly; any mismatch
  // leaves the copy as it was.
  if (total != quint32(data.size()) || format != kDeviceTableFormat ||
      qsizetype(n) * kDeviceRecordSize + kDeviceTableHeaderSize != data.size())
    return ApplyResult::Ignored;
  // A record the copy holds already keeps its search text: the receiver sends the whole table when
  // any unit changed, and building the texts of 65,535 rows anew each time is most of the work.
  std::vector<bool> wasKnown(kUnitCount);
  for (int unit : known_) wasKnown[size_t(unit)] = true;
  std::vector<bool> listed(kUnitCount);
  for (int i = 0; i < n; ++i) {
    const QByteArrayView record(data.constData() + kDeviceTableHeaderSize + i * kDeviceRecordSize, kDeviceRecordSize);
    const quint32 unit = qFromLittleEndian<quint32>(record.data() + kUnitId);
    if (unit >= quint32(kUnitCount)) continue;
    // A unit listed twice ends up with the bytes of its last record.
    listed[unit] = true;
    // Unchanged bytes keep the record and its search text; a new or changed record is stored and
    // its search text rebuilt from the decoded row.
    if (wasKnown[unit] && records_[unit] == record) continue;
    records_[unit] = record.toByteArray();
    RebuildSearchText(int(unit));
  }
  // Units held before but missing from this list lose their record and search text.
  for (int unit : known_) {
    if (listed[size_t(unit)]) continue;
    records_[size_t(unit)].clear();
    searchTexts_[size_t(unit)].clear();
  }
  known_.clear();
  // Rebuilding by scanning every slot in order keeps known_ sorted and free of duplicates, which
  // the binary search in Remove relies on.
  for (int unit = 0; unit < kUnitCount; ++unit) {
    if (listed[size_t(unit)]) known_.push_back(unit);
  }
  return ApplyResult::Replaced;
}

void TDeviceTableCopy::Clear() {
  for (int unit : known_) {
    records_[size_t(unit)].clear();
    searchTexts_[size_t(unit)].clear();
  }
  known_.clear();
}

void TDeviceTableCopy::Remove(int unit) {
  if (!IsPresent(unit)) return;
  // Only the marker byte changes, so IsPresent answers false from now on.
  records_[size_t(unit)][kMarker] = 0;
  if (const auto it = std::lower_bound(known_.begin(), known_.end(), unit); it != known_.end() && *it == unit) {
    known_.erase(it);
  }
}

bool TDeviceTableCopy::IsPresent(int unit) const {
  return unit >= 0 && unit < kUnitCount && records_[size_t(unit)].size() == kDeviceRecordSize &&
         records_[size_t(unit)][kMarker] == 1;
}

TDeviceRow TDeviceTableCopy::Row(int unit) const {
  // A slot without a full record yields a default row that carries only the unit number.
  if (unit < 0 || unit >= kUnitCount || records_[size_t(unit)].size() != kDeviceRecordSize) {
    TDeviceRow empty;
    empty.unit = unit;
    return empty;
  }
  return DeviceRowFromRecord(records_[size_t(unit)]);
}

QString TDeviceTableCopy::SearchText(int unit) const {
  return unit >= 0 && unit < kUnitCount ? searchTexts_[size_t(unit)] : QString();
}

int TDeviceTableCopy::UnitWithAccount(const QString& account) const {
  for (int unit : known_) {
    // known_ is walked in ascending order, so the lowest unit whose account matches exactly,
    // letter case included, wins.
    if (IsPresent(unit) && Row(unit).account == account) return unit;
  }
  return -1;
}

void TDeviceTableCopy::RebuildSearchText(int unit) { searchTexts_[size_t(unit)] = DeviceSearchText(Row(unit)); }

}  // namespace portiva
