#pragma once
// Text forms the peers and the card data depend on: digests, URL encodings,
// GBK/UTF-8 forms, number conversions, length fields and the date-time text.
// All texts are std::string holding GBK (or ASCII) bytes.
#include <string>

// Digests: lower-case hex.
std::string HexEncode(const std::string& digest);
std::string MD5Hex(const std::string& text);
std::string DoubleMD5Hex(const std::string& text);

// URL forms: user text travels as UTF-8, percent-encoded twice. Only ASCII
// letters and digits stay as they are; white space becomes "+".
std::string UrlEncodeUtf8(const std::string& gbk);
std::string UrlEncode(const std::string& gbk);
// "%" with two hex digits gives that byte, "+" a blank; a "%" without two hex
// digits is copied as it is.
std::string UrlDecodeRaw(const std::string& text);
// Decodes once, then reads the bytes up to the first zero as UTF-8.
std::string UrlDecodeToAnsi(const std::string& text);
std::string UrlDecode(const std::string& text);

// GBK to UTF-8 in the server's form: every two-byte character becomes three
// bytes, also below U+0800. A byte pair that is no GBK character gives '?'.
std::string AnsiToUtf8(const std::string& gbk);
// UTF-8 (the server's three-byte form included) to GBK. A cut or malformed
// sequence, or a character GBK lacks, gives '?'; never reads past the end.
std::string Utf8ToAnsi(const std::string& utf8);

// Working date ("%04d%02d%02d") followed by the local time ("%02d%02d%02d").
// The working date g_strWorkDate is today's on first use; after that only the
// card front-end's replies change it (no roll-over at midnight).
std::string GetDateTime();

// Card-number and amount conversions. Hex text is read by sscanf "%x" rules
// (text that does not parse counts as 0); HexLEToDecU, HexLEToDec8 and
// HexToDecShift5 take exactly 8 characters. Fixed-width results never have
// the wrong width: card data of another length or out of range throws
// MyRunTimeError(14).
std::string HexToDec8(const std::string& hex);
std::string HexLEToDecU(const std::string& hex);
std::string HexLEToDec8(const std::string& hex);
std::string DecToHex8(const std::string& dec);
std::string HexToDecShift5(const std::string& hex);

// Byte length as "%04d"; 10000 bytes or more throws MyRunTimeError(850001).
std::string Len4(const std::string& text);
