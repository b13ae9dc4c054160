#pragma once
// The firmware watch: which firmware versions need replacing, and the notice lines listing the
// units that run them. Pure functions over a borrowed table; main thread, like the table.

#include <QByteArrayView>
#include <QStringList>

#include "receiver/registry/all_devices.h"
#include "receiver/registry/unit_struct.h"

namespace portiva {

// True for the raw firmware bytes 01 04 02 (1.4.2) and 01 05 0C (1.5.12).
bool IsBadFirmware(QByteArrayView raw);

// "%d. [Unit %.4x][Account %s] - [fw: %s]" for each unit of AllDevices, in its order, whose
// firmware IsBadFirmware; numbered from 1.
QStringList FirmwareWatchLines(const TUnitTable& units, const TAllDevices& allDevices);

}  // namespace portiva
