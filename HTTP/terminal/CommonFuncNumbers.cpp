// Number conversions of the card data and the length fields of the messages.
#include <cstdint>
#include <cstdio>
#include <limits>

#include "terminal/CommonFunc.h"
#include "terminal/MyRunTimeError.h"

namespace {

constexpr int kCardDataError = 14;
constexpr int kLengthOverflow = 850001;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// sscanf "%x": optional blanks, sign and "0x"; stops at the first other
// character; 0 when nothing parses. A value wider than 32 bits is card data
// gone wrong.
std::uint32_t ParseHex32(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      HexDigit(text[i + 2]) >= 0) {
    i += 2;
  }
  std::uint64_t value = 0;
  for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
    value = value * 16 + static_cast<std::uint64_t>(HexDigit(text[i]));
    if (value > std::numeric_limits<std::uint32_t>::max()) throw MyRunTimeError(kCardDataError);
  }
  const auto result = static_cast<std::uint32_t>(value);
  return negative ? static_cast<std::uint32_t>(0u - result) : result;
}

// The four two-character groups in reverse order (least significant byte
// first to most significant first).
std::string ReverseByteOrder(const std::string& hex) {
  if (hex.size() != 8) throw MyRunTimeError(kCardDataError);
  return hex.substr(6, 2) + hex.substr(4, 2) + hex.substr(2, 2) + hex.substr(0, 2);
}

}  // namespace

std::string HexToDec8(const std::string& hex) {
  const auto value = static_cast<std::int32_t>(ParseHex32(hex));
  if (value < -9999999 || value > 99999999) throw MyRunTimeError(kCardDataError);
  char out[16];
  std::snprintf(out, sizeof out, "%08d", static_cast<int>(value));
  return out;
}

std::string HexLEToDecU(const std::string& hex) {
  char out[16];
  std::snprintf(out, sizeof out, "%u", static_cast<unsigned>(ParseHex32(ReverseByteOrder(hex))));
  return out;
}

std::string HexLEToDec8(const std::string& hex) { return HexToDec8(ReverseByteOrder(hex)); }

std::string DecToHex8(const std::string& dec) {
  // atoi: optional blanks and sign, then digits; 0 when none. Like glibc, an
  // overlong number saturates in 64 bits and keeps its low 32 bits.
  std::size_t i = 0;
  while (i < dec.size() && IsBlank(dec[i])) ++i;
  bool negative = false;
  if (i < dec.size() && (dec[i] == '+' || dec[i] == '-')) negative = dec[i++] == '-';
  std::uint64_t magnitude = 0;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  for (; i < dec.size() && dec[i] >= '0' && dec[i] <= '9'; ++i) {
    const auto digit = static_cast<std::uint64_t>(dec[i] - '0');
    magnitude = magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
  }
  if (!negative && magnitude == kLimit) magnitude = kLimit - 1;
  const std::uint64_t value = negative ? 0 - magnitude : magnitude;
  char out[16];
  std::snprintf(out, sizeof out, "%08X", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
  return out;
}

std::string HexToDecShift5(const std::string& hex) {
  if (hex.size() != 8) throw MyRunTimeError(kCardDataError);
  char decimal[16];
  std::snprintf(decimal, sizeof decimal, "%010u", static_cast<unsigned>(ParseHex32(hex)));
  // decimal[0] is D9, decimal[9] is D0. Pairs from the least significant,
  // each with its more significant digit first; every digit moved by 5.
  std::string out;
  for (int low = 9; low > 0; low -= 2) {
    for (const int at : {low - 1, low}) out += static_cast<char>('0' + (decimal[at] - '0' + 5) % 10);
  }
  return out;
}

std::string Len4(const std::string& text) {
  if (text.size() >= 10000) throw MyRunTimeError(kLengthOverflow);
  char out[8];
  std::snprintf(out, sizeof out, "%04d", static_cast<int>(text.size()));
  return out;
}
