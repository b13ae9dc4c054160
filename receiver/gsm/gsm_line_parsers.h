#pragma once
// What the modem's answer and indication lines say: the dispatch by prefix and the readings of
// +CREG, +COPS, +CSQ, +WIND and +CMGL lines, with the texts the driver logs. Pure functions on one
// line; safe from any thread. Readings that cannot be made raise std::runtime_error.

#include <QString>

#include <optional>

namespace portiva {

enum class GsmLineKind { Cmti, Wind, Creg, Started, Cmgl, Cops, Csq, SmsText, Ok, Error, Other };

// The first rule whose prefix the line starts with (case-sensitive), in the driver's order.
GsmLineKind ClassifyGsmLine(const QString& line);

// +CREG: <status>. `registered` is empty when the status leaves the registration as it was; the
// follow-up (failure report, restart or operator query) runs unless `skipFollowUp` (status 4).
struct TCregReading {
  QString message;  // important message; empty when none
  std::optional<bool> registered;
  bool skipFollowUp = false;
};
TCregReading ReadCreg(const QString& line);

// +COPS: the operator field as sent (double quotes included); empty optional when the answer
// holds no comma (no operator).
std::optional<QString> ReadCopsOperator(const QString& line);

// +CSQ: the signal value before the comma; empty optional when the line holds no comma. A value
// that is no number raises "'<text>' is not a valid integer value".
std::optional<int> ReadCsqValue(const QString& line);
// The signal image 0..4 for a value; empty optional above 99 (the image stays as it is).
std::optional<int> SignalImageOf(int value);

// +WIND: the important message and whether the modem must be initialised again; an empty message
// for values that are ignored.
struct TWindReading {
  QString message;
  bool initialise = false;
};
TWindReading ReadWind(const QString& line);

// +CMGL: one listed SMS.
struct TCmglReading {
  QString index;            // message index, for the deletion command
  bool textFollows = false; // status REC UNREAD or REC READ: the next SMS text line is this SMS
  std::optional<QString> sender;  // field 4, when the line has more than 4 fields
};
TCmglReading ReadCmgl(const QString& line);

}  // namespace portiva
