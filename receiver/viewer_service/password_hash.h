#pragma once
// Password hashes of viewer logins: PBKDF2-HMAC-SHA256 with a random 16-byte salt, kept as the text
// "pbkdf2-sha256$<iterations>$<salt>$<hash>" (base64 without padding). Pure; any thread.

#include <QString>

namespace portiva {

inline constexpr int kPasswordHashIterations = 100'000;  // about 30 ms per check on one core

// A new salted hash of the password (its UTF-8 bytes). Throws std::runtime_error when the system
// cannot supply random bytes.
QString HashPassword(const QString& password, int iterations = kPasswordHashIterations);

// Whether the stored value has the hash form (anything else is a password kept in the clear).
bool IsPasswordHash(const QString& stored);

// Whether the password matches the stored value: its hash, or, for a value kept in the clear, the
// value itself (exact comparison, letter case included). A malformed hash matches nothing.
bool CheckPassword(const QString& password, const QString& stored);

}  // namespace portiva
