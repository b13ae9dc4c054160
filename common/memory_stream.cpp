/*
 * Holds a byte buffer with a 0-based position that SetPosition and Read clamp into range. GetByte
 * and GetString are 1-based and throw where the stream methods clamp. The destructor empties the
 * buffer before it fires OnDestroy, so the handler sees an empty stream.
 */
#include "common/memory_stream.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace portiva {

TPMemoryStream::TPMemoryStream(QByteArray data) : data_(std::move(data)) {}

TPMemoryStream::~TPMemoryStream() {
  data_ = QByteArray();
  position_ = 0;
  // Moved into a local first, so the handler runs at most once and OnDestroy is already empty
  // while it runs.
  const auto notify = std::move(OnDestroy);
  if (notify) notify(this);
}

void TPMemoryStream::SetPosition(qint64 position) { position_ = std::clamp<qint64>(position, 0, Size()); }

void TPMemoryStream::SetSize(qint64 size) {
  data_.resize(std::max<qint64>(size, 0), '\0');
  position_ = std::min(position_, Size());
}

void TPMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

void TPMemoryStream::Write(QByteArrayView bytes) {
  const qint64 end = position_ + bytes.size();
  // Grows only when writing past the end; a write inside the data overwrites it.
  if (end > Size()) data_.resize(end);
  std::copy(bytes.begin(), bytes.end(), data_.begin() + position_);
  position_ = end;
}

QByteArray TPMemoryStream::Read(qint64 count) {
  // A negative count reads nothing, and one past the end reads only what remains.
  const qint64 n = std::clamp<qint64>(count, 0, Remaining());
  const QByteArray bytes = data_.mid(position_, n);
  position_ += n;
  return bytes;
}

quint8 TPMemoryStream::GetByte(qint64 pos) const {
  if (pos < 1 || pos > Size()) throw std::runtime_error("Err in TPMemoryStream.GetByte");
  return static_cast<quint8>(data_[pos - 1]);
}

QByteArray TPMemoryStream::GetString(qint64 count, qint64 pos) const {
  // Written so that no sum can overflow for huge arguments.
  if (pos < 1 || count < 0 || pos - 1 > Size() || count > Size() - (pos - 1)) {
    throw std::runtime_error("Err in TPMemoryStream.GetString");
  }
  return data_.mid(pos - 1, count);
}

bool TPMemoryStream::EndsWith4(QByteArrayView tail) const {
  return tail.size() == 4 && Size() >= 4 && data_.endsWith(tail);
}

std::unique_ptr<TPMemoryStream> TPMemoryStream::CloneStream(TPMemoryStream& source) {
  source.SetPosition(0);
  // Only the bytes are copied; the new stream has its own position and no handler.
  return std::make_unique<TPMemoryStream>(source.data_);
}

}  // namespace portiva
