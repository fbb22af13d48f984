#pragma once
// Text forms the peers and the card data depend on: digests, URL encodings,
// GBK/UTF-8 forms, number conversions, length fields and the date-time text.
// All texts are std::string holding GBK (or ASCII) bytes.
#include <string>

// Digests: lower-case hex.
std::string HexEncode(const std::string& digest);
std::string MD5Hex(const std::string& text);
std::string DoubleMD5Hex(const std::string& text);

// URL forms: user text travels as UTF-8, percent-encoded twice.
std::string UrlEncodeUtf8(const std::string& gbk);
std::string UrlEncode(const std::string& gbk);
std::string UrlDecodeRaw(const std::string& text);
std::string UrlDecodeToAnsi(const std::string& text);
std::string UrlDecode(const std::string& text);

// GBK <-> UTF-8 in the server's three-byte form.
std::string AnsiToUtf8(const std::string& gbk);
std::string Utf8ToAnsi(const std::string& utf8);

// Working date ("%04d%02d%02d") followed by the local time ("%02d%02d%02d").
std::string GetDateTime();

// Card-number and amount conversions. Fixed-width results never have the
// wrong width: card data out of range throws MyRunTimeError(14).
std::string HexToDec8(const std::string& hex);
std::string HexLEToDecU(const std::string& hex);
std::string HexLEToDec8(const std::string& hex);
std::string DecToHex8(const std::string& dec);
std::string HexToDecShift5(const std::string& hex);

// Byte length as "%04d"; 10000 bytes or more throws MyRunTimeError(850001).
std::string Len4(const std::string& text);
