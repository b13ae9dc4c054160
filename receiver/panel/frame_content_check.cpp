/*
 * Checks a plain unit frame's fields according to its type byte before the frame is acted on.
 * isPackValid rejects anything shorter than the header, then sends each known type to its own
 * check. Unknown types pass. Out-of-frame bytes read as -1, so short frames fail the range tests.
 */
#include "receiver/panel/frame_content_check.h"

#include <algorithm>

#include "common/byte_text.h"
#include "common/frame_fields.h"
#include "common/frame_format.h"
#include "common/frame_time.h"
#include "common/unit_id_codec.h"

namespace portiva {
namespace {

using namespace frame;

// A byte at an offset, or -1 past the end.
int ByteAt(QByteArrayView f, qsizetype offset) {
  // The -1 makes range tests fail for short frames; for example, a GSM level frame with no payload
  // byte fails `level >= 0`.
  return offset < f.size() ? static_cast<quint8>(f[offset]) : -1;
}

bool HasUnitId(QByteArrayView f) { return IsUnitIdBytes(Field(f, kUnitIdOffset, kUnitIdSize)); }

bool CidEventValid(QByteArrayView f) {
  // Any length beyond the fixed CID event length counts as the long-account form here.
  const bool longForm = f.size() > UnitFrameLength(from_unit::kCidEvent);
  const int accountSize = longForm ? kCidLongAccountSize : kCidShortAccountSize;
  const QByteArrayView digits = Field(f, kCidAccountOffset + accountSize, kCidDigitsSize);
  // Through short-circuiting, digits[0] is read only after IsCidDigits has passed; the qualifier
  // must then be 0, 1 or 3.
  return HasUnitId(f) && FrameTimeValidAt(f, kCidDateTimeOffset) &&
         IsAccountText(Field(f, kCidAccountOffset, accountSize)) && IsCidDigits(digits) &&
         (digits[0] == '0' || digits[0] == '1' || digits[0] == '3');
}

bool DeviceNameValid(QByteArrayView name) {
  // An empty name passes, since all_of over no characters is true.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '-' || c == '_';
  });
}

bool DeviceInfoValid(QByteArrayView f) {
  // A missing type byte reads as -1, which is not in the list.
  static constexpr int kDeviceTypes[] = {5, 7, 8, 9, 11, 12, 15, 16, 17, 18, 20};
  const int type = ByteAt(f, kDeviceTypeOffset);
  return HasUnitId(f) && IsImeiText(Field(f, kIdentityImeiOffset, kImeiSize)) &&
         std::find(std::begin(kDeviceTypes), std::end(kDeviceTypes), type) != std::end(kDeviceTypes) &&
         DeviceNameValid(CutAtNul(Field(f, kDeviceNameOffset, kDeviceNameSize)));
}

// ICCID field without leading and trailing spaces and control characters.
QByteArrayView TrimmedIccid(QByteArrayView field) {
  // Bytes 0..32 count as blank; because of the cast to quint8, bytes of 128 and above do not.
  auto blank = [](char c) { return static_cast<quint8>(c) <= 32; };
  while (!field.isEmpty() && blank(field.front())) field = field.sliced(1);
  while (!field.isEmpty() && blank(field.back())) field.chop(1);
  return field;
}

bool IccidValid(QByteArrayView field) {
  const QByteArrayView iccid = TrimmedIccid(field);
  // After trimming, the ICCID must be 19 or 20 hex characters.
  return (iccid.size() == 19 || iccid.size() == 20) && IsHexText(iccid);
}

bool GsmInfoValid(QByteArrayView f) {
  const int sim = ByteAt(f, kActiveSimOffset);
  // Both ICCID fields must pass, whichever SIM is active.
  return (sim == 1 || sim == 2) && IccidValid(Field(f, kIccid1Offset, kIccidSize)) &&
         IccidValid(Field(f, kIccid2Offset, kIccidSize));
}

}  // namespace

bool isPackValid(QByteArrayView plain) {
  if (plain.size() < kHeaderSize) return false;
  switch (static_cast<quint8>(plain[kTypeOffset])) {
    case from_unit::kCidEvent: return CidEventValid(plain);
    case from_unit::kPingWithIdentity:
      return HasUnitId(plain) && IsImeiText(Field(plain, kIdentityImeiOffset, kImeiSize));
    case from_unit::kPing: return HasUnitId(plain);
    case from_unit::kGsmLevel: {
      const int level = ByteAt(plain, kPayloadOffset);
      // Only levels 0 to 4 are accepted.
      return HasUnitId(plain) && level >= 0 && level < 5;
    }
    case from_unit::kDeviceInfo: return DeviceInfoValid(plain);
    case from_unit::kGsmInfo: return GsmInfoValid(plain);
    // Types without a dedicated check are accepted as long as the header is complete.
    default: return true;  // 0x20 and every other type
  }
}

}  // namespace portiva
