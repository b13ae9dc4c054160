#pragma once
// Builders of the command frames the receiver sends to units, one function per frame kind; the
// viewer builds the same frames for the commands it sends through the receiver. Pure; any thread.
// A builder returns the frame WITHOUT its check byte, zero-filled, with marker 0 and frame ID 0:
// the receiver passes it to EncryptIfNeed (marker, frame ID, encryption) and then AddFrameCrc.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QStringView>

namespace portiva {

// Commands with no payload (8 bytes).
QByteArray BuildGetPingFrame(int unit);              // 0x24
QByteArray BuildGetGsmLevelFrame(int unit);          // 0x25
QByteArray BuildClearStorageFrame(int unit);         // 0x26
QByteArray BuildGetSecurityStatusFrame(int unit);    // 0x28
QByteArray BuildRestartDeviceFrame(int unit);        // 0x29
QByteArray BuildGetAutomaticTestFrame(int unit);     // 0x2C
QByteArray BuildStartRemoteConfigFrame(int unit);    // 0x2F
QByteArray BuildStartFotaFrame(int unit);            // 0x30
QByteArray BuildGetDeviceInfoFrame(int unit);        // 0x31
QByteArray BuildGetGsmInfoFrame(int unit);           // 0x33
QByteArray BuildGetLockStatusFrame(int unit);        // 0x36

// Partition 0..3 for partitions 1..4, or frame::to_unit::kAllPartitions.
QByteArray BuildArmDisarmFrame(int unit, bool arm, quint8 partition);  // 0x27, 10 bytes
QByteArray BuildBypassFrame(int unit, quint8 partition);               // 0x2E, 9 bytes
QByteArray BuildSetTimeFrame(int unit, const QDateTime& now);          // 0x2A, 14 bytes
// IMEI text (15 digits) at 8..22; a shorter text leaves zeros, a longer one is cut.
QByteArray BuildChangeUnitIdFrame(int unit, QStringView imei, int newUnit);        // 0x2B, 27 bytes
QByteArray BuildChangeAccountFrame(int unit, QStringView imei, QStringView account);  // 0x34, 27
QByteArray BuildCustomCommandFrame(int unit, QByteArrayView payload);  // 0x2D, 8 + k bytes
// Lock ID at 9..12, least significant byte first.
QByteArray BuildConfigLockFrame(int unit, bool lock, quint32 lockId);  // 0x35, 13 bytes

}  // namespace portiva
