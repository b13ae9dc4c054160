/*
 * Serves device rows held in memory through the TDeviceSource interface for the table tests. Put
 * stores rows keyed by unit, and the overrides read them back or change them. TcpRow builds a
 * fully filled TCP unit for tests to start from. Row, SearchText, ClearCommands and SetThreshold
 * throw std::out_of_range for a unit that was never put.
 */
#pragma once
// A devices-table source over rows held in memory, for the table tests.

#include "common/device_source.h"

#include <map>

namespace portiva::test {

class FakeDeviceSource : public TDeviceSource {
 public:
  // Adds or replaces a unit; its search text is made from the row.
  TDeviceRow& Put(TDeviceRow row) {
    // A row with a unit already stored replaces it, and the returned reference lets a test edit
    // the stored copy.
    TDeviceRow& r = rows_[row.unit] = std::move(row);
    return r;
  }
  std::vector<int> PresentUnits() const override {
    // Units come out in ascending order, because std::map keeps its keys sorted.
    std::vector<int> units;
    for (const auto& [unit, row] : rows_) units.push_back(unit);
    return units;
  }
  bool IsPresent(int unit) const override { return rows_.count(unit) != 0; }
  TDeviceRow Row(int unit) const override { return rows_.at(unit); }
  QString SearchText(int unit) const override { return DeviceSearchText(rows_.at(unit)); }
  QStringList CommandNames(int unit) const override { return commands.value(unit); }
  void ClearCommands(int unit) override { commands.remove(unit); rows_.at(unit).commandCount = 0; }
  bool SetThreshold(int unit, int level, qint32 minutes) override {
    // Levels are 1-based, so level 1 writes thresholds[0]. The call always reports success.
    rows_.at(unit).thresholds[size_t(level - 1)] = minutes;
    return true;
  }

  // Command names per unit, filled directly by tests. ClearCommands removes a unit's list and
  // zeroes its count.
  QMap<int, QStringList> commands;

 private:
  std::map<int, TDeviceRow> rows_;
};

// A TCP unit with every field filled.
inline TDeviceRow TcpRow(int unit) {
  TDeviceRow r;
  r.unit = unit;
  r.channel = 1;
  r.address = QStringLiteral("10.0.0.7");
  r.port = 4001;
  r.lastTestTime = QDateTime(QDate(2024, 5, 6), QTime(7, 0, 0));
  r.firstMessageTime = QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5));
  r.imei = QStringLiteral("356000000000001");
  r.firmwareRaw = QByteArray("\x01\x05\x0C", 3);
  r.firmwareText = QStringLiteral("1.5.12");
  r.account = QStringLiteral("12AB");
  r.gsmLevel = '3';
  r.thresholds = {15, 60, 240};
  r.deviceType = 7;
  r.deviceName = QStringLiteral("Home");
  r.iccid1 = QStringLiteral("8937001");
  r.iccid2 = QStringLiteral("8937002");
  r.activeSim = 2;
  r.lockStatus = 2;
  return r;
}

}  // namespace portiva::test
