#pragma once
// The control's helpers: digests and the exact text forms of its messages
// and card data. All texts are std::string of 8-bit characters.
//
// Fixed-width fields are never built at another width: a helper whose value
// does not fit its field returns "" (its callers refuse the work with 850001
// or 850002), where a printf form would have written a wider field.
#include <cstddef>
#include <string>

namespace ambrix {

// MD5 of the bytes as 32 lower-case hex digits.
std::string MD5Hex(const std::string& text);
// Any number of bytes as lower-case hex, no separators.
std::string HexEncode(const void* bytes, std::size_t count);

// Working date (today's on first use; the card-server replies replace it)
// followed by the local time "%02d%02d%02d".
std::string GetDateTime();

// Hex text read by sscanf "%x" rules (blanks, sign and "0x" allowed; stops at
// the first other character; 0 when nothing parses) as a signed 32-bit value,
// written "%08d". "" when the result would not have 8 characters (outside
// -9999999 to 99999999) or the value needs more than 32 bits.
std::string HexToDec8(const std::string& hex);
// The same reading as an unsigned 32-bit value v; its 10 decimal digits each
// moved by 5 (mod 10), written in pairs from the least significant, each
// pair's higher digit first. "" when the value needs more than 32 bits.
std::string HexToDecShift5(const std::string& hex);

// Lengths and numbers as fixed-width fields; "" when they do not fit.
std::string Len4(const std::string& text);         // "%04d" of the length
std::string LenHex4(const std::string& text);      // "%04X" of the length
std::string LenHex2(const std::string& text);      // "%02X" of the length
std::string HalfLenHex2(const std::string& hex);   // "%02X" of the byte count of hex text ("" for an odd length)
std::string IntDec2(int value);                    // "%02d", 0 to 99
std::string IntHex2(int value);                    // "%02X", 0 to 255

// Blanks appended up to 20 characters; a longer text stays as it is.
std::string PadRight20(const std::string& text);
// One floating-point number read by a string stream (leading blanks skipped)
// with nothing but blanks after it, by the classic "C" rules whatever the
// process's locale: "00001000", "1e3", "-5", " 12 " and
// "0000.001" are numeric; "12a", "0x10" and "" are not.
bool IsNumeric(const std::string& text);

}  // namespace ambrix
