/*
 * Converts between GBK and Unicode by feeding iconv one character at a time. The single-character
 * functions answer ASCII directly and open a converter for the rest, while the whole-text
 * functions walk their input through ConvertAll, which keeps one converter for the full text.
 */
#include "platform/text/Gbk.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace platform {
namespace {

// One iconv descriptor per call keeps the functions thread-safe without a lock.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    // A throwing constructor runs no destructor, so iconv_close never gets the failed descriptor.
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much of `in` as forms one whole character; returns the bytes
  // consumed, 0 when the input does not start with a valid character.
  std::size_t One(std::string_view in, std::size_t maxIn, std::string& out) {
    // Tries ever longer prefixes, since iconv reports EINVAL for a character cut short: for the
    // bytes D6 D0, n = 1 is incomplete and n = 2 yields U+4E2D.
    for (std::size_t n = 1; n <= maxIn && n <= in.size(); ++n) {
      // Drops any state that the shorter attempt before left in the descriptor.
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      std::array<char, 16> buf{};
      char* src = const_cast<char*>(in.data());
      std::size_t srcLeft = n;
      char* dst = buf.data();
      std::size_t dstLeft = buf.size();
      if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1) && srcLeft == 0) {
        out.assign(buf.data(), buf.size() - dstLeft);
        return n;
      }
      if (errno != EINVAL) return 0;  // invalid, not merely incomplete
    }
    return 0;
  }

 private:
  iconv_t cd_;
};

}  // namespace

bool GbkCharToUtf16(std::string_view gbk, char16_t& unit, std::size_t& used) {
  if (gbk.empty()) return false;
  const auto lead = static_cast<unsigned char>(gbk[0]);
  if (lead < 0x80) {
    unit = lead;
    used = 1;
    return true;
  }
  Converter conv("UTF-16LE", "CP936");
  std::string u16;
  const std::size_t n = conv.One(gbk, 2, u16);
  // Two bytes are exactly one UTF-16 unit; a surrogate pair would take four and does not fit
  // `unit`.
  if (n == 0 || u16.size() != 2) return false;
  // Low byte first: 2D 4E becomes 0x4E2D.
  unit = static_cast<char16_t>(static_cast<unsigned char>(u16[0]) | (static_cast<unsigned char>(u16[1]) << 8));
  used = n;
  return true;
}

bool Utf16CharToGbk(char16_t unit, std::string& out) {
  if (unit < 0x80) {
    out.assign(1, static_cast<char>(unit));
    return true;
  }
  // Half of a surrogate pair is no character by itself.
  if (unit >= 0xD800 && unit <= 0xDFFF) return false;
  Converter conv("CP936", "UTF-16LE");
  const char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  return conv.One(std::string_view(in, 2), 2, out) == 2;
}

namespace {

std::string ConvertAll(std::string_view in, const char* to, const char* from, std::size_t maxChar) {
  Converter conv(to, from);
  std::string result;
  std::string piece;
  for (std::size_t i = 0; i < in.size();) {
    const std::size_t n = conv.One(in.substr(i), maxChar, piece);
    if (n == 0) {
      result.push_back('?');
      // Skips a single byte, so the next valid character is found again after a bad one.
      ++i;
    } else {
      result += piece;
      i += n;
    }
  }
  return result;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) { return ConvertAll(gbk, "UTF-8", "CP936", 2); }

std::string Utf8ToGbk(std::string_view utf8) { return ConvertAll(utf8, "CP936", "UTF-8", 4); }

}  // namespace platform
