/*
 * Builds the answers to unit frames. CopiedHeader makes a zero-filled frame of a given length,
 * starts it with the received frame's first bytes and sets the type. ACK and NACK add the plain
 * marker, the time and the check byte. The time and unit-number answers are returned without a
 * check byte.
 */
#include "receiver/panel/frame_builder.h"

#include "common/frame_format.h"
#include "common/frame_time.h"
#include "common/unit_id_codec.h"
#include "receiver/panel/frame_crc.h"

namespace portiva {
namespace {

using namespace frame;

// `length` bytes starting with the first bytes of `source` (zeros where it is shorter), typed.
QByteArray CopiedHeader(quint8 type, QByteArrayView source, int copy, int length) {
  // Bytes past the copied head stay zero, which includes the case where the source is shorter than
  // `copy`.
  QByteArray f(length, '\0');
  const QByteArrayView head = Field(source, 0, copy);
  f.replace(0, head.size(), head.toByteArray());
  // The type is written after the copy so it overrides the received frame's type.
  f[kTypeOffset] = static_cast<char>(type);
  return f;
}

QByteArray Acknowledgement(quint8 type, QByteArrayView received, const QDateTime& now) {
  QByteArray f = CopiedHeader(type, received, kHeaderSize, kHeaderSize);
  f[kMarkerOffset] = kMarkerPlain;
  PutFrameTime(f, kPayloadOffset, now);
  return AddFrameCrc(f);
}

}  // namespace

QByteArray BuildAckFrame(QByteArrayView received, const QDateTime& now) {
  return Acknowledgement(to_unit::kAck, received, now);
}

QByteArray BuildNackFrame(QByteArrayView received, const QDateTime& now) {
  return Acknowledgement(to_unit::kNack, received, now);
}

QByteArray BuildTimeAnswerFrame(QByteArrayView request, const QDateTime& now) {
  QByteArray f = CopiedHeader(to_unit::kTimeAnswer, request, kCipherOffset, kCipherOffset);
  PutFrameTime(f, kCipherOffset, now);
  return f;
}

QByteArray BuildUnitNumberAnswerFrame(QByteArrayView request, int newUnit) {
  // The IMEI goes at 4, and the new unit follows it: 4 + 15 = 19, so the frame is 23 bytes long.
  constexpr int kImeiAt = 4, kNewUnitAt = kImeiAt + kImeiSize;
  QByteArray f = CopiedHeader(to_unit::kUnitNumberAnswer, request, kCipherOffset, kNewUnitAt + kUnitIdSize);
  const QByteArrayView imei = Field(request, kIdentityImeiOffset, kImeiSize);
  f.replace(kImeiAt, imei.size(), imei.toByteArray());
  f.replace(kNewUnitAt, kUnitIdSize, UnitIdToBytes(newUnit));
  return f;
}

}  // namespace portiva
