#pragma once
// Matching a frame that carries unit ID 0000 (a unit without a number yet) to a known unit, by the
// IMEI or the account the frame holds. Pure search over a borrowed unit table; main thread.

#include <QByteArrayView>
#include <QString>

#include "receiver/registry/unit_struct.h"

namespace portiva {

struct TUnitZeroMatch {
  bool found = false;
  int unit = 0;
  QString logText;  // "Got Unit [0000]. Searching by ..." for LogDisplay(text, -1)
};

// frame as handed over by the interpreter (a decrypted frame has no check byte, so its 0x06 lengths
// do not match and it gives no account). cidLineAccount: a monitoring-station protocol object exists
// and speaks the Contact ID line protocol, which takes only the last 4 characters of a 0x35 account.
TUnitZeroMatch FindUnitForUnitZero(QByteArrayView frame, const TUnitTable& units, bool cidLineAccount);

}  // namespace portiva
