#pragma once
// The per-unit cipher memory of the panel link: what the unit's last frame used (marker, mode,
// frame ID), and the preparation of outgoing frames to match it. Pure functions on a borrowed
// unit record; main thread, like the unit table.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include "receiver/registry/unit_struct.h"

namespace portiva {

// Records encrypted (marker 1), the cipher mode and the frame ID of a validated plain frame.
void RememberFrameCipher(TUnitStruct& unit, QByteArrayView plain, int mode);

// The cipher mode for frames to the unit: 2 for firmware 1.4.2 and 1.5.12, and for a unit whose
// firmware was never received and whose last frame decrypted with mode 2; otherwise 1.
int OutgoingCipherMode(const TUnitStruct& unit);

struct TOutgoingFrame {
  QByteArray frame;  // without check byte: the caller appends it with AddFrameCrc
  QString error;     // the exception text when encryption failed; the frame then goes out plain
};

// Prepares a built frame (no check byte) for the unit. With `advance` the unit's frame ID goes up
// by one (wrapping at 65535). When the unit's last frame was encrypted and the frame is longer than
// 3 bytes: marker 1, the frame ID at 2..3 (MSB first) and offsets 4.. encrypted under keyText
// (the EncryptionKey setting). Otherwise only the frame ID is set and the frame stays plain.
TOutgoingFrame EncryptIfNeed(TUnitStruct& unit, QByteArray frame, bool advance, QStringView keyText);

}  // namespace portiva
