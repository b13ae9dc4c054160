#pragma once
// Builders of every frame the receiver sends to units, one function per frame kind.
// Pure functions; any thread. Unless noted, a builder returns the frame WITHOUT its check byte,
// zero-filled, with marker 0 and frame ID 0: the caller passes it to EncryptIfNeed (marker, frame
// ID, encryption) and then AddFrameCrc. ACK and NACK come finished, check byte included.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QStringView>

namespace portiva {

// ACK (0x01) and NACK (0x02): offsets 0..7 of the received plain frame with the type replaced and
// marker 0 (never encrypted; frame ID and unit ID echoed), then `now`, then the check byte: 15 bytes.
QByteArray BuildAckFrame(QByteArrayView received, const QDateTime& now);
QByteArray BuildNackFrame(QByteArrayView received, const QDateTime& now);

// Answers that carry no unit ID and start from the request's offsets 0..3 (marker and frame ID).
// Time answer 0x0B: `now` at 4..9 (10 bytes).
QByteArray BuildTimeAnswerFrame(QByteArrayView request, const QDateTime& now);
// Unit-number answer 0x21: the request's IMEI (its offsets 8..22) at 4..18, new unit at 19..22.
QByteArray BuildUnitNumberAnswerFrame(QByteArrayView request, int newUnit);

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
