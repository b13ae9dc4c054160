#pragma once
// TSockCRC: the header check of the viewer link, a CRC-32 over the length, its complement, their
// CRC and two bytes picked by the length. Immutable after construction; one per owner.

#include <QByteArray>
#include <QByteArrayView>

#include "common/crc32.h"

namespace portiva {

class TSockCRC {
 public:
  // The 4 header-check bytes for a message of total length L.
  QByteArray HeaderCheck(quint32 length) const;
  // False below 12 bytes; else whether bytes 8..11 are the header check of the length in bytes 0..3.
  bool CheckHeader(QByteArrayView header) const;

 private:
  TCRC32 crc_;
};

}  // namespace portiva
