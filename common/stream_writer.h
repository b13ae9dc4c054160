#pragma once
// TStreamWriter: sends one link message at a time on a TCP socket asynchronously. It keeps the
// stream until the socket has handed all of its bytes to the system or has dropped, then frees it;
// the stream's OnDestroy tells the owner that the send is over. Main thread; a child of its socket.

#include <QObject>
#include <QTimer>
#include <memory>

#include "common/memory_stream.h"

class QTcpSocket;

namespace portiva {

class TStreamWriter : public QObject {
  Q_OBJECT
 public:
  // stalledMs > 0: a stream of which the peer has taken no byte for that long raises stalled().
  explicit TStreamWriter(QTcpSocket* socket, int stalledMs = 0);
  ~TStreamWriter() override;  // a stream still held is freed

  // Takes the stream. Refused (false, the stream freed at once) when the socket is not connected,
  // a stream is still being written, or the socket does not accept the bytes.
  bool Send(std::unique_ptr<TPMemoryStream> stream);
  bool Busy() const { return stream_ != nullptr; }

 signals:
  // The peer stopped reading in the middle of a stream; the owner decides what to do with it.
  void stalled();

 private:
  void OnBytesWritten(qint64 count);
  void Release();

  QTcpSocket* socket_;
  std::unique_ptr<TPMemoryStream> stream_;
  qint64 untilDone_ = 0;  // bytes the socket must still write before the stream's last byte is out
  QTimer stall_;          // runs while a stream is held; every written byte restarts it
};

}  // namespace portiva
