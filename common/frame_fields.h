#pragma once
// Checks of the text fields that panel frames carry: Contact ID account, IMEI, Contact ID digits.
// Pure functions; any thread. Take frame bytes (QByteArray) and record texts (QString) alike.

#include <QAnyStringView>

namespace portiva {

// Length 4 or 8, all hexadecimal digits (either case).
bool IsAccountText(QAnyStringView text);
// Length 4, all hexadecimal digits: the only account the Change Account frame can carry.
bool IsNewAccountText(QAnyStringView text);
// Length 15, all decimal digits.
bool IsImeiText(QAnyStringView text);
// Length 9, all decimal digits (qualifier, event code, group, zone or user).
bool IsCidDigits(QAnyStringView text);

}  // namespace portiva
