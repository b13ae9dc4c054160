#include "common/lock_id.h"

#include "common/byte_text.h"

namespace portiva {

namespace {
constexpr int kAccountAndImeiChars = 23;
}  // namespace

quint32 OneAtATimeHash(QByteArrayView bytes) {
  quint32 hash = 0;
  for (const char c : bytes) {
    hash += quint8(c);
    hash += hash << 10;
    hash ^= hash >> 6;
  }
  hash += hash << 3;
  hash ^= hash >> 11;
  hash += hash << 15;
  return hash;
}

quint32 LockId(const QString& account, const QString& imei, const QString& passPhrase) {
  // The pass phrase's bytes as the Windows program hashed them: its own code page.
  const QByteArray bytes = (account + imei).left(kAccountAndImeiChars).toLatin1() + ToWindows1252(passPhrase);
  return OneAtATimeHash(bytes);
}

}  // namespace portiva
