#pragma once
// The content check of a plain (received or decrypted) panel frame: per type, whether the fields
// hold sane values. It also tells which of the two cipher modes decrypted a frame. Pure; any thread.

#include <QByteArrayView>

namespace portiva {

// False for fewer than 8 bytes and for frames too short to hold the fields their type checks;
// types without a check pass.
bool isPackValid(QByteArrayView plain);

}  // namespace portiva
