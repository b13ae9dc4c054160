#pragma once
// The device table pushed to viewers and web API clients (CmdId 110): a 10-byte header and one
// 163-byte record per unit of AllDevices, in list order. Pure function; main thread, like the unit
// table it reads.
//
// Layout: common/device_record_format.h.

#include <QByteArray>

#include "common/device_record_format.h"

namespace portiva {

class TAllDevices;
class TUnitCommTroubleTable;
class TUnitTable;

// Units beyond the 65,535th of the list are left out, since the count could not say them.
QByteArray BuildDeviceTable(const TUnitTable& units, const TAllDevices& allDevices,
                            const TUnitCommTroubleTable& thresholds);

}  // namespace portiva
