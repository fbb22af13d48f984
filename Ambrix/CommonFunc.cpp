/*
 * Turns bytes, numbers and text into the fixed forms that messages and card commands carry. Hex
 * readings go through ParseHex32 and fixed-width numbers through Fixed, so the limits on range and
 * width sit in those two places. A value that does not fit comes out as an empty string, which
 * callers must check before joining it to other text. The helpers keep no state here; GetDateTime
 * alone depends on the clock and the working date.
 */
#include "Ambrix/CommonFunc.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/md5.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <locale>
#include <optional>
#include <sstream>

#include "Ambrix/ControlGlobals.h"
#include "platform/time/Clock.h"

namespace ambrix {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// sscanf "%x": optional blanks, sign and "0x"; stops at the first other
// character; 0 when nothing parses. Nothing when the digits need more than
// 32 bits.
std::optional<std::uint32_t> ParseHex32(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The prefix is skipped only when a hex digit follows it; "0x" alone is read as its leading 0
  // and stops at the "x".
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      HexDigit(text[i + 2]) >= 0)
    i += 2;
  std::uint64_t value = 0;
  for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
    value = value * 16 + static_cast<std::uint64_t>(HexDigit(text[i]));
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is, and
    // leading zeros cost nothing.
    if (value > UINT32_MAX) return std::nullopt;
  }
  const auto result = static_cast<std::uint32_t>(value);
  // A minus sign wraps within 32 bits: "-1" becomes FFFFFFFF, which HexToDec8 then writes as
  // "-0000001".
  return negative ? 0u - result : result;
}

// printf of one value when it fits `width` characters exactly, else "".
template <class T>
std::string Fixed(const char* format, T value, std::size_t width) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, format, value);
  // snprintf returns the length the full text needs, so a value that is too wide is refused rather
  // than cut.
  return n == static_cast<int>(width) ? std::string(text) : std::string();
}

}  // namespace

std::string MD5Hex(const std::string& text) {
  CryptoPP::Weak::MD5 md5;
  std::string digest;
  // The source pumps everything at once and owns the filters created with new; md5 is only
  // referenced and must outlive this statement.
  CryptoPP::StringSource(text, true, new CryptoPP::HashFilter(md5, new CryptoPP::StringSink(digest)));
  return HexEncode(digest.data(), digest.size());
}

std::string HexEncode(const void* bytes, std::size_t count) {
  std::string hex;
  CryptoPP::StringSource(static_cast<const CryptoPP::byte*>(bytes), count, true,
                         new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), false));
  return hex;
}

std::string GetDateTime() {
  // One clock reading serves both parts, so the fallback date and the time cannot fall on
  // different sides of midnight.
  const std::tm now = platform::CurrentClock().LocalTime();
  char date[32];
  std::snprintf(date, sizeof date, "%04d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  char time[32];
  std::snprintf(time, sizeof time, "%02d%02d%02d", now.tm_hour, now.tm_min, now.tm_sec);
  return WorkDateOr(date) + time;
}

std::string HexToDec8(const std::string& hex) {
  const std::optional<std::uint32_t> value = ParseHex32(hex);
  if (!value) return {};
  // The 32 bits are read as signed: "FFFFFF9C" is -100 and gives "-0000100", where the sign takes
  // one of the 8 places.
  return Fixed("%08d", static_cast<int>(static_cast<std::int32_t>(*value)), 8);
}

std::string HexToDecShift5(const std::string& hex) {
  const std::optional<std::uint32_t> value = ParseHex32(hex);
  if (!value) return {};
  char decimal[16];
  std::snprintf(decimal, sizeof decimal, "%010u", static_cast<unsigned>(*value));
  // decimal[0] is D9, decimal[9] is D0.
  std::string out;
  // For the value 1 the digits are 0000000001: the last pair "01" comes first as "56", and the
  // four "00" pairs follow as "55", giving "5655555555".
  for (int low = 9; low > 0; low -= 2)
    for (const int at : {low - 1, low}) out += static_cast<char>('0' + (decimal[at] - '0' + 5) % 10);
  return out;
}

std::string Len4(const std::string& text) { return Fixed("%04zu", text.size(), 4); }
std::string LenHex4(const std::string& text) { return Fixed("%04zX", text.size(), 4); }
std::string LenHex2(const std::string& text) { return Fixed("%02zX", text.size(), 2); }

std::string HalfLenHex2(const std::string& hex) {
  // An empty text is even and gives "00"; the longest that fits is 510 characters, or "FF".
  if (hex.size() % 2 != 0) return {};
  return Fixed("%02zX", hex.size() / 2, 2);
}

// The sign test is needed because -5 printed with "%02d" is two characters wide and would pass
// Fixed.
std::string IntDec2(int value) { return value < 0 ? std::string() : Fixed("%02d", value, 2); }
std::string IntHex2(int value) { return value < 0 ? std::string() : Fixed("%02X", value, 2); }

std::string PadRight20(const std::string& text) {
  return text.size() >= 20 ? text : text + std::string(20 - text.size(), ' ');
}

bool IsNumeric(const std::string& text) {
  std::istringstream in(text);
  // Amounts are read the same whatever locale the host set.
  in.imbue(std::locale::classic());
  double number = 0;
  if (!(in >> number)) return false;
  char rest = 0;
  // Reading a char skips blanks first, so this succeeds only when something other than a blank
  // follows the number.
  return !(in >> rest);
}

}  // namespace ambrix
