#pragma once
// The Lock ID of the configuration lock commands: Jenkins' one-at-a-time hash over the unit's
// account and IMEI (together cut to 23 characters) and the lock pass phrase. Pure; any thread.

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace portiva {

// The 32-bit one-at-a-time hash (initial value 0, with the final mixing steps).
quint32 OneAtATimeHash(QByteArrayView bytes);

// The hash of (account + imei) cut to 23 characters, followed by the pass phrase (ConfigLockKey)
// in Windows-1252, the bytes the Windows program hashed.
quint32 LockId(const QString& account, const QString& imei, const QString& passPhrase);

}  // namespace portiva
