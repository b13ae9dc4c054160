/*
 * Reads and writes the per-unit device information file. ParseDeviceInfo turns a line into a
 * TDeviceInfoStruct, and DeviceInfoLine builds a line back from a unit record. Load_DeviceInfo
 * copies each valid line into its unit record and threshold levels, cutting texts to their widths,
 * and asks the hooks to rebuild that unit's search text. Save_DeviceInfo builds every unit's line
 * and replaces the file in one atomic write. Both report failures to the log instead of throwing.
 */
#include "receiver/registry/device_info.h"

#include <stdexcept>

#include "common/byte_text.h"
#include "common/file_utils.h"
#include "common/text_lines.h"
#include "common/unit_id_codec.h"
#include "receiver/log/receiver_log.h"
#include "receiver/registry/registry_hooks.h"

namespace portiva {

namespace {

constexpr int kUnitChars = 4;
constexpr int kIccidMax = 20;
constexpr int kDeviceTextMax = 20;
constexpr int kAddressMax = 15;

// The value is the text after the marker up to the following "]", with surrounding blanks trimmed.
QString Field(const QString& line, const char* marker) {
  return TextBetween(line, QString::fromLatin1(marker), u"]").trimmed();
}

int Number(const QString& line, const char* marker) {
  bool ok = false;
  // Base 10 only, and any failure gives 0, so "x" and an absent marker both read as 0.
  const int value = Field(line, marker).toInt(&ok, 10);
  return ok ? value : 0;
}

}  // namespace

TDeviceInfoStruct ParseDeviceInfo(const QString& line) {
  TDeviceInfoStruct info;
  // Digits only: toInt would also take a sign or blanks ("-005" gave unit -5).
  if (line.size() > kUnitChars && line[kUnitChars] == QLatin1Char(':') && IsHexText(QStringView(line).left(kUnitChars))) {
    info.unit = line.left(kUnitChars).toInt(nullptr, 16);
  }
  // An invalid or missing unit returns with every other field at its default, and callers skip
  // such lines.
  if (!TUnitTable::IsValidId(info.unit)) return info;
  info.deviceType = Number(line, "[dType=");
  info.deviceName = Field(line, "[dName=");
  info.iccid1 = Field(line, "[CCID1=");
  info.iccid2 = Field(line, "[CCID2=");
  info.activeSim = Number(line, "[ASIM=");
  info.route = Field(line, "[InPort=");
  info.ct1 = Number(line, "[CT1=");
  info.ct2 = Number(line, "[CT2=");
  info.ct3 = Number(line, "[CT3=");
  return info;
}

QString DeviceInfoLine(int unit, const TUnitStruct& u, const TUnitCommTroubleTable::Levels& thresholds) {
  // Units not in use, and in-use units with no device data at all, get no line; custom thresholds
  // alone do not produce one.
  if (u.inUse != 1) return {};
  if (u.deviceType == 0 && u.deviceName.isEmpty() && u.iccid1.isEmpty() && u.iccid2.isEmpty() && u.activeSim == 0 &&
      u.address.isEmpty()) {
    return {};
  }
  // Concatenated rather than formatted: names and addresses must never be read as place markers.
  return UnitIdText(unit) + QStringLiteral(":[dType=") + QString::number(u.deviceType) + QStringLiteral("][dName=") +
         u.deviceName + QStringLiteral("][CCID1=") + u.iccid1 + QStringLiteral("][CCID2=") + u.iccid2 +
         QStringLiteral("][ASIM=") + QString::number(u.activeSim) + QStringLiteral("][InPort=") + u.address +
         QStringLiteral("][CT1=") + QString::number(thresholds[0]) + QStringLiteral("][CT2=") +
         QString::number(thresholds[1]) + QStringLiteral("][CT3=") + QString::number(thresholds[2]) +
         QLatin1Char(']');
}

TDeviceInfoFile::TDeviceInfoFile(const QString& dataDir, TUnitTable& units, TSettings& settings, TReceiverLog& log,
                                 TRegistryHooks& hooks)
    : fileName_(dataDir + QStringLiteral("Resources/dvdata.dat")),
      units_(units),
      settings_(settings),
      log_(log),
      hooks_(hooks) {}

void TDeviceInfoFile::Load_DeviceInfo() {
  try {
    for (const QString& line : ReadTextLines(fileName_)) {
      const TDeviceInfoStruct info = ParseDeviceInfo(line);
      if (!TUnitTable::IsValidId(info.unit)) continue;
      TUnitStruct& u = units_[info.unit];
      u.deviceType = quint8(info.deviceType);
      u.deviceName = info.deviceName.left(kDeviceTextMax);
      u.iccid1 = info.iccid1.left(kIccidMax);
      u.iccid2 = info.iccid2.left(kIccidMax);
      u.activeSim = quint8(info.activeSim);
      // An empty route keeps the unit's current address rather than clearing it.
      if (!info.route.isEmpty()) u.address = info.route.left(kAddressMax);
      auto& thresholds = settings_.UnitCommTrouble[quint16(info.unit)];
      const qint32 read[] = {info.ct1, info.ct2, info.ct3};
      for (int level = 0; level < 3; ++level) {
        // A 0 threshold, which is also what a missing or unparsable CT field gives, keeps the
        // value already in the settings.
        if (read[level] != 0) thresholds[level] = read[level];
      }
      hooks_.RebuildUnitSearchText(info.unit);
    }
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("Load_DeviceInfo"), e);
  }
}

bool TDeviceInfoFile::Save_DeviceInfo() {
  try {
    QByteArray data;
    for (int unit = 0; unit < TUnitTable::size(); ++unit) {
      const QString line = DeviceInfoLine(unit, units_[unit], settings_.UnitCommTrouble[quint16(unit)]);
      // Each line is converted to Latin-1 and ended with CRLF.
      if (!line.isEmpty()) data += line.toLatin1() + "\r\n";
    }
    QString error;
    // A failed write becomes an exception, so it is reported the same way as any other failure and
    // the method returns false.
    if (!WriteFileAtomically(fileName_, data, &error)) throw std::runtime_error(error.toStdString());
    return true;
  } catch (const std::exception& e) {
    log_.ReportError(QStringLiteral("Save_DeviceInfo"), e);
    return false;
  }
}

}  // namespace portiva
