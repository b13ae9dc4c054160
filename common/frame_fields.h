#pragma once
// The text fields that panel frames carry (Contact ID account, IMEI, Contact ID digits): their
// checks and lengths, and the channel and lock values of a unit.
// Pure functions; any thread. Take frame bytes (QByteArray) and record texts (QString) alike.

#include <QAnyStringView>
#include <QtGlobal>

namespace portiva {

// Channel of a unit's last frame, as the unit record and the device list carry it.
enum : quint8 { kChannelUnknown = 0, kChannelTcp = 1, kChannelUdp = 2, kChannelSms = 3 };

// Configuration lock status of a unit.
enum : quint8 { kLockUnknown = 0, kLockUnlocked = 1, kLockLocked = 2 };

inline constexpr int kImeiChars = 15;
inline constexpr int kShortAccountChars = 4;  // the only length the Change Account frame can carry
inline constexpr int kLongAccountChars = 8;   // the account of a unit whose configuration is locked

// Length 4 or 8, all hexadecimal digits (either case).
bool IsAccountText(QAnyStringView text);
// Length 4, all hexadecimal digits: the only account the Change Account frame can carry.
bool IsNewAccountText(QAnyStringView text);
// Length 15, all decimal digits.
bool IsImeiText(QAnyStringView text);
// Length 9, all decimal digits (qualifier, event code, group, zone or user).
bool IsCidDigits(QAnyStringView text);

}  // namespace portiva
