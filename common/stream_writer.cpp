#include "common/stream_writer.h"

#include <QTcpSocket>

namespace portiva {

TStreamWriter::TStreamWriter(QTcpSocket* socket, int stalledMs) : QObject(socket), socket_(socket) {
  connect(socket, &QTcpSocket::bytesWritten, this, &TStreamWriter::OnBytesWritten);
  connect(socket, &QTcpSocket::disconnected, this, &TStreamWriter::Release);
  stall_.setSingleShot(true);
  stall_.setInterval(stalledMs);
  connect(&stall_, &QTimer::timeout, this, &TStreamWriter::stalled);
}

TStreamWriter::~TStreamWriter() = default;

bool TStreamWriter::Send(std::unique_ptr<TPMemoryStream> stream) {
  if (!stream || stream_ || socket_->state() != QAbstractSocket::ConnectedState) return false;
  const QByteArray& bytes = stream->Data();
  // The socket writes in order, so the stream is out once everything queued before it and its own
  // bytes have been written.
  untilDone_ = socket_->bytesToWrite() + bytes.size();
  if (socket_->write(bytes) != bytes.size()) return false;
  stream_ = std::move(stream);
  if (untilDone_ <= 0) {
    Release();
  } else if (stall_.interval() > 0) {
    stall_.start();
  }
  return true;
}

void TStreamWriter::OnBytesWritten(qint64 count) {
  if (!stream_) return;
  untilDone_ -= count;
  if (untilDone_ <= 0) {
    Release();
  } else if (stall_.isActive()) {
    stall_.start();  // a slow peer that keeps reading is not stalled
  }
}

void TStreamWriter::Release() {
  untilDone_ = 0;
  stall_.stop();
  stream_.reset();  // fires the stream's OnDestroy
}

}  // namespace portiva
