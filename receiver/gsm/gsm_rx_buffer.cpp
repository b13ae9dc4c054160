/*
 * Joins chunks and cuts out CR LF lines, skipping empty ones: "OK\r\n\r\n+CS" gives ["OK"] and
 * keeps "+CS" pending.
 */
#include "receiver/gsm/gsm_rx_buffer.h"

namespace portiva {

QStringList TGsmRxBuffer::Append(const QString& chunk) {
  static const QString kCrLf = QStringLiteral("\r\n");
  buffer_ += chunk;
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype end = buffer_.indexOf(kCrLf); end >= 0; end = buffer_.indexOf(kCrLf, start)) {
    if (end > start) lines << buffer_.mid(start, end - start);
    start = end + 2;
  }
  buffer_.remove(0, start);
  return lines;
}

}  // namespace portiva
