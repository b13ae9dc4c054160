#pragma once
// The three 8-bit choice enumerations of the settings and their names as written in the INI file.
// Pure, header-only; any thread.

#include <QString>

#include <array>
#include <cstdint>

namespace portiva {

enum class TMsCommunicationTypeEnum : std::uint8_t { None, COM, IP };
enum class TMsProtcolEnum : std::uint8_t { AdemcoCid, SiaIp2013 };
enum class TMsSiaIpTokenEnum : std::uint8_t { ADM_CID, SIA_DCS };

// The value a field holds after the file named no choice of its enumeration: no link of that kind
// is set up, and the dialog shows its first choice.
inline constexpr std::uint8_t kNoValidChoice = 0xFF;

template <typename E>
struct TEnumNames;

template <>
struct TEnumNames<TMsCommunicationTypeEnum> {
  static constexpr std::array<const char*, 3> names{"None", "COM", "IP"};
};
template <>
struct TEnumNames<TMsProtcolEnum> {
  static constexpr std::array<const char*, 2> names{"AdemcoCid", "SiaIp2013"};
};
template <>
struct TEnumNames<TMsSiaIpTokenEnum> {
  static constexpr std::array<const char*, 2> names{"ADM_CID", "SIA_DCS"};
};

template <typename E>
bool IsValidChoice(E value) {
  return static_cast<std::size_t>(value) < TEnumNames<E>::names.size();
}

// The choice's name; empty for a value that is no choice.
template <typename E>
QString EnumName(E value) {
  return IsValidChoice(value) ? QString::fromLatin1(TEnumNames<E>::names[static_cast<std::size_t>(value)])
                              : QString();
}

// The choice named, ignoring case; kNoValidChoice when the name is none of them.
template <typename E>
E EnumFromName(const QString& name) {
  const auto& names = TEnumNames<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return static_cast<E>(i);
  }
  return static_cast<E>(kNoValidChoice);
}

}  // namespace portiva
