/*
 * Writes and reads the six date-time bytes of a frame. Both readers go through FieldsAt, which
 * turns the bytes back into a QDate and a QTime. FrameTimeAt then maps that wall-clock reading to
 * a local QDateTime through LocalDateTime.
 */
#include "common/frame_time.h"

#include "common/frame_format.h"
#include "common/local_time.h"

namespace portiva {

void PutFrameTime(QByteArray& frame, int offset, const QDateTime& t) {
  // The frame is grown first so the six indexed stores below stay inside it; bytes already past
  // the stamp are kept.
  if (frame.size() < offset + frame::kDateTimeSize) frame.resize(offset + frame::kDateTimeSize, '\0');
  const QDate d = t.date();
  const QTime tm = t.time();
  const int fields[frame::kDateTimeSize] = {d.year() - 2000, d.month(), d.day(),
                                            tm.hour(), tm.minute(), tm.second()};
  for (int i = 0; i < frame::kDateTimeSize; ++i) frame[offset + i] = static_cast<char>(fields[i]);
}

namespace {

struct FrameTimeFields {
  QDate date;
  QTime time;
};

FrameTimeFields FieldsAt(QByteArrayView frame, int offset) {
  if (offset < 0 || frame.size() < offset + frame::kDateTimeSize) return {};
  // Each byte is read as unsigned, so a year byte of 200 gives 2200 rather than a negative year.
  auto at = [&](int i) { return static_cast<int>(static_cast<quint8>(frame[offset + i])); };
  return {QDate(2000 + at(0), at(1), at(2)), QTime(at(3), at(4), at(5))};
}

}  // namespace

QDateTime FrameTimeAt(QByteArrayView frame, int offset) {
  const FrameTimeFields fields = FieldsAt(frame, offset);
  return LocalDateTime(fields.date, fields.time);
}

bool FrameTimeValidAt(QByteArrayView frame, int offset) {
  const FrameTimeFields fields = FieldsAt(frame, offset);
  return fields.date.isValid() && fields.time.isValid();
}

}  // namespace portiva
