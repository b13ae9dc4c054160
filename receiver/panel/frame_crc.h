#pragma once
// The check byte of panel frames: CRC-8/MAXIM (Dallas 1-Wire; reflected polynomial 0x8C, initial
// value 0, no final XOR) over every byte before it. Pure functions; usable from any thread.

#include <QByteArray>
#include <QByteArrayView>

namespace portiva {

quint8 FrameCrc(QByteArrayView bytes);
// False for fewer than 2 bytes; else whether the last byte is FrameCrc of the others.
bool CheckFrameCrc(QByteArrayView frame);
QByteArray AddFrameCrc(QByteArray frame);

}  // namespace portiva
