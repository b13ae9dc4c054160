#pragma once
// TPMemoryStream: bytes with a size and a position (both 64-bit), checked 1-based reads, and a
// notification fired when the stream is destroyed. Not thread-safe; the holder owns and frees it.

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <memory>

namespace portiva {

class TPMemoryStream {
 public:
  TPMemoryStream() = default;
  explicit TPMemoryStream(QByteArray data);  // positioned at 0
  ~TPMemoryStream();
  TPMemoryStream(const TPMemoryStream&) = delete;
  TPMemoryStream& operator=(const TPMemoryStream&) = delete;

  // Fired once from the destructor, after the data are released. The stream handed over is being
  // destroyed: compare it, do not keep it. Lets whoever gave a copy to the socket layer learn that
  // the socket layer is done with it.
  std::function<void(TPMemoryStream* sender)> OnDestroy;

  // Whole-stream access, 0-based as in any stream.
  const QByteArray& Data() const { return data_; }
  qint64 Size() const { return data_.size(); }
  qint64 Position() const { return position_; }
  void SetPosition(qint64 position);  // kept inside 0..Size()
  void SetSize(qint64 size);          // new bytes are 0; the position is kept inside
  void Clear();                       // size and position 0
  // Writes at the position, growing the stream as needed, and moves the position past the bytes.
  void Write(QByteArrayView bytes);
  // Up to count bytes from the position; the position moves past them.
  QByteArray Read(qint64 count);

  // Checked reads at 1-based positions; they leave the position alone.
  // Throws std::runtime_error("Err in TPMemoryStream.GetByte") unless 1 <= pos <= Size().
  quint8 GetByte(qint64 pos) const;
  // count bytes starting at pos. Throws std::runtime_error("Err in TPMemoryStream.GetString") when
  // pos < 1, count < 0 or pos - 1 + count > Size().
  QByteArray GetString(qint64 count, qint64 pos) const;

  qint64 Remaining() const { return Size() - position_; }
  bool AtEnd() const { return position_ == Size(); }
  // Whether the last 4 bytes equal tail (false when either is not 4 bytes long).
  bool EndsWith4(QByteArrayView tail) const;

  // A new stream with a copy of all of source's bytes, positioned at 0; source is left at 0 too.
  // The copy has no OnDestroy.
  static std::unique_ptr<TPMemoryStream> CloneStream(TPMemoryStream& source);

 private:
  QByteArray data_;
  qint64 position_ = 0;
};

}  // namespace portiva
