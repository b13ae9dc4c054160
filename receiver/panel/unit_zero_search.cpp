/*
 * Finds the known unit that a unit-zero frame belongs to. IdentifiersOf pulls an IMEI or an
 * account out of the frame, chosen by its type byte and its length. FindUnitForUnitZero then scans
 * the table from unit 1 for the first in-use or reserved record with that IMEI. Only when the
 * frame gave no IMEI does it search by account. The result carries the log line whether or not a
 * unit was found.
 */
#include "receiver/panel/unit_zero_search.h"

#include "common/frame_fields.h"
#include "common/frame_format.h"

namespace portiva {
namespace {

using namespace frame;

struct Identifiers {
  QString imei;
  QString account;
};

QString UpperText(QByteArrayView bytes) { return QString::fromLatin1(bytes).toUpper(); }

// Frames of other types, and CID events whose length matches neither the short nor the long form,
// give two empty texts.
Identifiers IdentifiersOf(QByteArrayView f, bool cidLineAccount) {
  Identifiers ids;
  if (f.isEmpty()) return ids;
  switch (static_cast<quint8>(f[kTypeOffset])) {
    case from_unit::kCidEvent:
      if (f.size() == UnitFrameLength(from_unit::kCidEvent)) {
        ids.account = UpperText(Field(f, kCidAccountOffset, kCidShortAccountSize));
      } else if (f.size() == kCidEventLongLength) {
        ids.account = UpperText(Field(f, kCidAccountOffset, kCidLongAccountSize));
      }
      break;
    case from_unit::kUnitNumberRequest:
    case from_unit::kPingWithIdentity:
    case from_unit::kDeviceInfo:
      ids.imei = UpperText(Field(f, kIdentityImeiOffset, kImeiSize));
      break;
    case from_unit::kSmsEvent:
      // With the Contact ID line protocol, the account is read at the short offset and is four
      // characters shorter than the full field.
      ids.account = cidLineAccount
                        ? UpperText(Field(f, kSmsEventShortAccountOffset, kSmsEventAccountSize - 4))
                        : UpperText(Field(f, kSmsEventAccountOffset, kSmsEventAccountSize));
      break;
    default:
      break;
  }
  return ids;
}

template <typename Matches>
int FirstKnownUnit(const TUnitTable& units, Matches matches) {
  // Unit 0 is skipped, so any match is 1 or more and the caller's unit > 0 test tells found from
  // not found; the lowest matching ID wins.
  for (int unit = 1; unit < TUnitTable::size(); ++unit) {
    if (units[unit].inUseOrReserved() && matches(units[unit])) return unit;
  }
  return -1;
}

}  // namespace

TUnitZeroMatch FindUnitForUnitZero(QByteArrayView frame, const TUnitTable& units, bool cidLineAccount) {
  const Identifiers ids = IdentifiersOf(frame, cidLineAccount);
  TUnitZeroMatch match;
  match.logText = QStringLiteral("Got Unit [0000]. Searching by imei [%1] or account [%2] in DB.")
                      .arg(ids.imei, ids.account);
  int unit = -1;
  // An empty IMEI (a frame cut short) must not match the units whose IMEI is unknown.
  if (!ids.imei.isEmpty()) {
    unit = FirstKnownUnit(units, [&](const TUnitStruct& u) { return u.imei == ids.imei; });
  } else if (IsAccountText(ids.account)) {
    unit = FirstKnownUnit(units, [&](const TUnitStruct& u) { return u.account == ids.account; });
  }
  if (unit > 0) {
    match.found = true;
    match.unit = unit;
  }
  return match;
}

}  // namespace portiva
