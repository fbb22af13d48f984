#pragma once
// 128-bit identifiers of classes, interfaces and type libraries, with their
// text form "{76056ABB-01BD-4C17-829E-5123C56C3F9E}".
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::com {

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::array<std::uint8_t, 8> Data4{};

  friend constexpr bool operator==(const GUID&, const GUID&) = default;
};

namespace detail {
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace detail

// Reads the braced text form (hex digits in either case). Nothing when the
// text is anything else, braces and dashes included.
constexpr std::optional<GUID> GuidFromString(std::string_view text) {
  constexpr std::string_view kShape = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  if (text.size() != kShape.size()) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] != 'X') {
      if (text[i] != kShape[i]) return std::nullopt;
      continue;
    }
    const int digit = detail::HexDigit(text[i]);
    if (digit < 0) return std::nullopt;
    bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] << 4 | digit);
    ++nibble;
  }
  GUID guid;
  guid.Data1 = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
  guid.Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  for (std::size_t i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return guid;
}

// For identifiers written in the source: a malformed text does not compile.
consteval GUID MakeGuid(std::string_view text) {
  const auto guid = GuidFromString(text);
  if (!guid) throw "malformed GUID text";
  return *guid;
}

// The braced text form in upper case.
std::string GuidToString(const GUID& guid);

inline constexpr GUID GUID_NULL{};
inline constexpr GUID IID_NULL{};

}  // namespace platform::com
