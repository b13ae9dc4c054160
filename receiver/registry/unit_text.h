#pragma once
// Texts shown for unit fields: channel names, the GSM level character and the firmware version.
// Pure functions; safe from any thread.

#include <QByteArrayView>
#include <QString>

namespace portiva {

// "TCP", "UDP", "SMS" for channels 1..3, "Unkn" for anything else.
QString ChannelName(int channel);

// '0' + level for levels 0..4, '0' for anything above.
char GsmLevelChar(unsigned level);

// "%d.%d.%d" of exactly three version bytes (major, minor, build); empty for any other length.
QString FirmwareText(QByteArrayView raw);

}  // namespace portiva
