#pragma once
// TGsmRxBuffer: the modem's received characters not yet split into lines. Lines end with CR LF
// only; a bare CR or LF stays inside a line and an unfinished line waits for the next chunk.
// Plain value class; one per modem link, main thread.

#include <QString>
#include <QStringList>

namespace portiva {

class TGsmRxBuffer {
 public:
  // Appends a chunk and returns the complete, non-empty lines it finished, in order.
  QStringList Append(const QString& chunk);
  void Clear() { buffer_.clear(); }
  const QString& Pending() const { return buffer_; }

 private:
  QString buffer_;
};

}  // namespace portiva
