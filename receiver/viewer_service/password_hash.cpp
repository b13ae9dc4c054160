/*
 * Derives and checks PBKDF2-HMAC-SHA256 hashes with OpenSSL. HashPassword draws a fresh random
 * salt, so hashing one password twice gives two different strings. CheckPassword splits the stored
 * text back into an iteration count, a salt and a hash, then derives again with those values.
 * Values without the prefix are compared as plain text.
 */
#include "receiver/viewer_service/password_hash.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace portiva {

namespace {

const QString kPrefix = QStringLiteral("pbkdf2-sha256$");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// Both encoding and decoding use this option, so stored salts and hashes carry no trailing '='.
constexpr auto kBase64 = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;

QByteArray Derive(const QString& password, const QByteArray& salt, int iterations) {
  const QByteArray bytes = password.toUtf8();
  QByteArray out(kHashBytes, '\0');
  const int ok = PKCS5_PBKDF2_HMAC(bytes.constData(), int(bytes.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                                   int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                                   reinterpret_cast<unsigned char*>(out.data()));
  // OpenSSL reports success as 1; anything else aborts the hash or the check with an exception.
  if (ok != 1) throw std::runtime_error("PBKDF2 failed");
  return out;
}

}  // namespace

QString HashPassword(const QString& password, int iterations) {
  QByteArray salt(kSaltBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1) {
    throw std::runtime_error("no random bytes for a password salt");
  }
  return kPrefix + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toBase64(kBase64)) + u'$' +
         QString::fromLatin1(Derive(password, salt, iterations).toBase64(kBase64));
}

bool IsPasswordHash(const QString& stored) { return stored.startsWith(kPrefix); }

bool CheckPassword(const QString& password, const QString& stored) {
  // Plain-text values match only on exact equality.
  if (!IsPasswordHash(stored)) return password == stored;
  const QStringList parts = stored.mid(kPrefix.size()).split(u'$');
  // "pbkdf2-sha256$100000$abc" yields two parts and fails here, as does a value with an extra '$'.
  if (parts.size() != 3) return false;
  bool ok = false;
  const int iterations = parts[0].toInt(&ok);
  // A count that is non-numeric, zero or negative fails before any derivation is run.
  if (!ok || iterations < 1) return false;
  const auto salt = QByteArray::fromBase64Encoding(parts[1].toLatin1(), kBase64);
  const auto expected = QByteArray::fromBase64Encoding(parts[2].toLatin1(), kBase64);
  // A decoded hash of the wrong length is rejected, which also keeps the 32-byte comparison inside
  // the expected buffer.
  if (!salt || !expected || expected.decoded.size() != kHashBytes) return false;
  const QByteArray actual = Derive(password, salt.decoded, iterations);
  // CRYPTO_memcmp takes the same time wherever the bytes first differ.
  return CRYPTO_memcmp(actual.constData(), expected.decoded.constData(), kHashBytes) == 0;
}

}  // namespace portiva
