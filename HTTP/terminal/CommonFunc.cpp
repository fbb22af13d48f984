// Digests, URL forms and the GBK/UTF-8 forms of the server.
#include "terminal/CommonFunc.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/md5.h>

#include <cstdint>
#include <string_view>

#include "platform/text/Gbk.h"

// The `false` asks for lower-case digits. The `true` makes the source push all its input through
// within the constructor, so `hex` is complete on the next line. The pipeline owns and deletes the
// filters created with `new`.
std::string HexEncode(const std::string& digest) {
  std::string hex;
  CryptoPP::StringSource(digest, true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), false));
  return hex;
}

// Hashes the bytes as given, with no change of character set. The filter writes 16 raw bytes,
// which become 32 hex digits.
std::string MD5Hex(const std::string& text) {
  CryptoPP::Weak::MD5 md5;
  std::string digest;
  CryptoPP::StringSource(text, true, new CryptoPP::HashFilter(md5, new CryptoPP::StringSink(digest)));
  return HexEncode(digest);
}

// The second round hashes the 32 hex characters of the first, not its 16 raw bytes.
std::string DoubleMD5Hex(const std::string& text) { return MD5Hex(MD5Hex(text)); }

namespace {

bool IsAsciiAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The range from '\t' to '\r' also takes in line feed, vertical tab and form feed.
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The GBK bytes of one code point, or '?' when GBK has none.
void AppendAnsi(std::uint32_t cp, std::string& out) {
  std::string gbk;
  // The range test must come before the cast, which would cut a larger code point down to an
  // unrelated character.
  if (cp <= 0xFFFF && platform::Utf16CharToGbk(static_cast<char16_t>(cp), gbk)) {
    out += gbk;
  } else {
    out += '?';
  }
}

}  // namespace

std::string AnsiToUtf8(const std::string& gbk) {
  std::string out;
  // Two GBK bytes become three in the output, hence the factor of 3/2.
  out.reserve(gbk.size() * 3 / 2 + 1);
  for (std::size_t i = 0; i < gbk.size();) {
    const auto lead = static_cast<unsigned char>(gbk[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    char16_t cp = 0;
    std::size_t used = 0;
    if (!platform::GbkCharToUtf16(std::string_view(gbk).substr(i, 2), cp, used)) {
      // A broken pair gives one '?'; an ASCII byte after a bad lead is kept.
      out += '?';
      i += (i + 1 < gbk.size() && static_cast<unsigned char>(gbk[i + 1]) >= 0x80) ? 2 : 1;
      continue;
    }
    // Always the three-byte form, also below U+0800: the server expects it.
    out += static_cast<char>(0xE0 | (cp >> 12));
    // U+00B7 becomes E0 82 B7 here, where standard UTF-8 would give C2 B7.
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
    i += used;
  }
  return out;
}

std::string Utf8ToAnsi(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  const std::size_t size = utf8.size();
  for (std::size_t i = 0; i < size;) {
    const auto a = static_cast<unsigned char>(utf8[i]);
    if (a < 0x80) {
      out += static_cast<char>(a);
      ++i;
      continue;
    }
    // Sequence length by the lead byte; overlong forms decode like any other
    // (the server's own three-byte form of characters below U+0800).
    std::size_t length = 0;
    std::uint32_t cp = 0;
    if (a >= 0xC0 && a <= 0xDF) {
      length = 2;
      cp = a & 0x1F;
    } else if (a >= 0xE0 && a <= 0xEF) {
      length = 3;
      cp = a & 0x0F;
    } else if (a >= 0xF0 && a <= 0xF7) {
      length = 4;
      cp = a & 0x07;
    }
    // Counts the bytes accepted so far, the lead included; 0 marks a byte that cannot start a
    // sequence.
    std::size_t good = length == 0 ? 0 : 1;
    while (good > 0 && good < length && i + good < size &&
           IsContinuation(static_cast<unsigned char>(utf8[i + good]))) {
      // Each continuation byte adds six bits: E0 82 B7 gives 0, then 2, then 0xB7.
      cp = cp << 6 | (static_cast<unsigned char>(utf8[i + good]) & 0x3F);
      ++good;
    }
    if (length == 0 || good < length) {
      // A stray continuation byte, an invalid lead or a cut sequence.
      out += '?';
      // Skips only the bytes accepted, so the byte that broke the sequence is read afresh: E4 B8
      // 41 gives "?A".
      i += good == 0 ? 1 : good;
      continue;
    }
    AppendAnsi(cp, out);
    i += length;
  }
  return out;
}

// Escapes everything but ASCII letters and digits, so "a-b c" becomes "a%2Db+c". Tabs and line
// breaks turn into '+' just as blanks do.
std::string UrlEncodeUtf8(const std::string& gbk) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string out;
  for (const char ch : AnsiToUtf8(gbk)) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsAsciiAlnum(c)) {
      out += ch;
    } else if (IsSpace(c)) {
      out += '+';
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 0x0F];
    }
  }
  return out;
}

// The second pass escapes the marks of the first: a blank becomes "+" and then "%2B", a "-"
// becomes "%2D" and then "%252D".
std::string UrlEncode(const std::string& gbk) { return UrlEncodeUtf8(UrlEncodeUtf8(gbk)); }

std::string UrlDecodeRaw(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The length test ensures both digits exist before they are read. "%41" gives 4 × 16 + 1 = 65,
    // the letter A.
    if (c == '%' && i + 2 < text.size() && HexValue(static_cast<unsigned char>(text[i + 1])) >= 0 &&
        HexValue(static_cast<unsigned char>(text[i + 2])) >= 0) {
      out += static_cast<char>(HexValue(static_cast<unsigned char>(text[i + 1])) * 16 +
                               HexValue(static_cast<unsigned char>(text[i + 2])));
      // The loop's own step moves past the third character.
      i += 2;
    } else if (c == '+') {
      out += ' ';
    } else {
      out += c;  // also a '%' without two hex digits
    }
  }
  return out;
}

std::string UrlDecodeToAnsi(const std::string& text) {
  const std::string raw = UrlDecodeRaw(text);
  // Text ends at the first null byte, which "%00" can produce; without one, find gives npos and
  // the whole text is kept.
  return Utf8ToAnsi(raw.substr(0, raw.find('\0')));
}

// Undoes one pass only, so text made by UrlEncode needs two calls.
std::string UrlDecode(const std::string& text) { return UrlDecodeToAnsi(text); }
