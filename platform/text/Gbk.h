#pragma once
// GBK (code page 936) conversions on glibc iconv. Every 8-bit text of the
// system is GBK; these are the only bridges to Unicode.
#include <string>
#include <string_view>

namespace platform {

// Decodes one GBK character at the start of `gbk`. On success stores the
// UTF-16 code unit in `unit`, the bytes used (1 or 2) in `used` and returns
// true. An invalid or truncated character returns false.
bool GbkCharToUtf16(std::string_view gbk, char16_t& unit, std::size_t& used);

// Encodes one BMP code point as GBK (one or two bytes). Returns false when
// GBK has no such character.
bool Utf16CharToGbk(char16_t unit, std::string& out);

// Whole-text conversions; a byte sequence that has no counterpart becomes '?'.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace platform
