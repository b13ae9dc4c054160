/*
 * Keeps the three fixed link messages in function-local statics, each built on its first call and
 * then returned by copy, and trims fields read back from messages.
 */
#include "common/link_format.h"

namespace portiva::link {

// Built once and shared: QByteArray copies share the bytes.
QByteArray AckHeader() {
  static const QByteArray bytes = QByteArray::fromHex("00000011FFFFFFEEDF39A5E702");
  return bytes;
}

QByteArray LinkTestMessage() {
  static const QByteArray bytes = QByteArray::fromHex("0000000DFFFFFFF2699C829603");
  return bytes;
}

QByteArray ServiceCmdTemplate() {
  // The nine zero bytes after the header are where the time stamp (4), the code (1) and the CRC
  // (4) are filled in later, giving kServiceCmdLength.
  static const QByteArray bytes = QByteArray::fromHex("00000016FFFFFFE92341746304") + QByteArray(9, '\0');
  return bytes;
}

QByteArray TrimField(QByteArrayView field) {
  qsizetype begin = 0;
  qsizetype end = field.size();
  while (begin < end && quint8(field[begin]) <= 32) ++begin;
  while (end > begin && quint8(field[end - 1]) <= 32) --end;
  // A field of only blanks and zeros trims to an empty array.
  return field.sliced(begin, end - begin).toByteArray();
}

}  // namespace portiva::link
