#pragma once
// Builders of the answers the receiver sends to units' frames (commands: common/command_frame_builder.h).
// Pure functions; any thread. The time and unit-number answers come without check byte, to be
// passed to EncryptIfNeed and AddFrameCrc; ACK and NACK come finished, check byte included.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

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

}  // namespace portiva
