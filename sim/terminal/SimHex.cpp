/*
 * Converts hex text to bytes and back: input may mix cases and hold spaces, output is uppercase
 * without them.
 */
#include "SimHex.h"

#include <stdexcept>

namespace sim {

Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  // The first digit of a pair while it waits for its second, otherwise -1.
  int high = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    int value;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else throw std::invalid_argument("not hex: " + std::string(hex));
    if (high < 0) {
      high = value;
    } else {
      // For "6D" high is 6 and value is 13, which gives 0x6D.
      bytes.push_back(static_cast<uint8_t>(high << 4 | value));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd hex: " + std::string(hex));
  return bytes;
}

std::string ToHex(const uint8_t* bytes, std::size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::string ToHex(const Bytes& bytes) { return ToHex(bytes.data(), bytes.size()); }

}  // namespace sim
