#pragma once
// Checks of the text fields that panel frames carry: Contact ID account, IMEI, Contact ID digits.
// Pure functions; any thread. Overloads for frame bytes and for texts of the unit records.

#include <QByteArrayView>
#include <QStringView>

namespace portiva {

// Length 4 or 8, all hexadecimal digits (either case).
bool IsAccountText(QByteArrayView text);
bool IsAccountText(QStringView text);
// Length 15, all decimal digits.
bool IsImeiText(QByteArrayView text);
bool IsImeiText(QStringView text);
// Length 9, all decimal digits (qualifier, event code, group, zone or user).
bool IsCidDigits(QByteArrayView text);

}  // namespace portiva
