#include "common/widgets/device_table_options.h"

namespace portiva {

namespace {

QStringList Titles(const QString& address, const QString& iccid) {
  return {QStringLiteral("Unit ID"), QStringLiteral("Account"), address, QStringLiteral("Last Test Time"),
          QStringLiteral("No Test Time"), QStringLiteral("First Msg Time"), QStringLiteral("Imei"),
          QStringLiteral("FirmWare Ver"), QStringLiteral("GSM"), QStringLiteral("Comm Tr. 1"),
          QStringLiteral("Comm Tr. 2"), QStringLiteral("Comm Tr. 3"), QStringLiteral("Cmd"),
          QStringLiteral("DeviceType"), iccid + QLatin1Char('1'), iccid + QLatin1Char('2'),
          QStringLiteral("Config Status")};
}

}  // namespace

TDeviceTableOptions TDeviceTableOptions::Receiver() {
  TDeviceTableOptions o;
  o.titles = Titles(QStringLiteral("IP:Port / Phone Number"), QStringLiteral("ICCID"));
  return o;
}

TDeviceTableOptions TDeviceTableOptions::Viewer() {
  TDeviceTableOptions o;
  o.titles = Titles(QStringLiteral("IP:Port / Phone"), QStringLiteral("CCID"));
  o.accountUpperCase = false;
  o.badFirmwareMarking = false;
  o.caseSensitiveFilter = true;
  o.lockedForUnknownStatus = true;
  o.editableThresholds = false;
  return o;
}

}  // namespace portiva
