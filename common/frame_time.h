#pragma once
// The six date-time bytes of panel frames: year - 2000, month, day, hour, minute, second.
// Pure functions; the caller passes the time (local), so tests need no clock.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

namespace portiva {

// Writes the six bytes of t at offset, growing the frame with zeros when it is too short.
void PutFrameTime(QByteArray& frame, int offset, const QDateTime& t);

// The local date-time held at offset; invalid when the bytes are missing or name no real time.
QDateTime FrameTimeAt(QByteArrayView frame, int offset);
// Whether FrameTimeAt is valid, without working out the local time (a few zone look-ups).
bool FrameTimeValidAt(QByteArrayView frame, int offset);

}  // namespace portiva
