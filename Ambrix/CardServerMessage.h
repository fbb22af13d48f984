#pragma once
// The frame of the card-server requests and the steps that check a reply.
//
// Request: "%04d" of the whole frame | terminal id (12) | "0000" | "010002" |
// signature (lower-case MD5 of the inner message and the request constant) |
// inner message: "%04d" of its own length | header (type 6, GetDateTime 14,
// "10", card-data length "%04d", "000000") | body.
//
// Reply (as the socket hands it over, without its length field), by
// position: 0 terminal id, 22 signature (MD5 of the reply from 54 on and the
// reply constant), 64 date-time (14), 80 card-data length (4), 84 result
// code (6), 90 body. Each procedure runs the steps in its own order.
//
// Any thread may call these.
#include <cstddef>
#include <string>

namespace ambrix {

// Message types as they travel (the 4-character types with "01").
inline constexpr const char* kTypeTrade = "110101";         // CPU transaction request, M1 trade
inline constexpr const char* kTypeLoadRequest = "201101";   // also the M1 write-back
inline constexpr const char* kTypeDebitRequest = "301101";
inline constexpr const char* kTypeLoadCredit = "210101";
inline constexpr const char* kTypeDebitCredit = "310101";
inline constexpr const char* kTypeLoadResult = "220101";
inline constexpr const char* kTypeDebitResult = "320101";
inline constexpr const char* kTypeM1WriteBack = "201101";
inline constexpr const char* kTypeSzCardInfo = "101101";
inline constexpr const char* kTypeSzLoad = "200101";
inline constexpr const char* kTypeSzDebit = "300301";

// Codes of the message layer.
inline constexpr int kSignatureWrong = 810001;  // reply too short or wrongly signed; no constant to sign with
inline constexpr int kFieldWrong = 850001;      // a field or length that does not fit its width
inline constexpr int kReplyTooShortForField = 850002;

// Frames `body` (whose card data block has `cardDataLength` characters) as a
// request of `type`, signed with the operator's request constant. 0, 850001
// when the terminal id is not 12 characters or a length does not fit its
// field, 810001 when there is no request constant.
int FrameRequest(const std::string& type, const std::string& body, std::size_t cardDataLength, std::string& frame);

// The reply's signature, lower-cased, against the reply constant. False also
// for a reply too short to hold one, or without a reply constant.
bool ReplySignatureOk(const std::string& reply);
// The reply's date (characters 64-71) becomes the working date when it is a
// real date; with `tradeTime` its date-time (64-77) becomes g_strTradeTime.
// 0, or 850002 when the reply does not reach that far.
int TakeReplyDate(const std::string& reply, bool tradeTime);
// 0 for "000000", else the decimal value of the six digits; 850002 for a
// reply without a code or a code that is not six digits.
int ReplyResult(const std::string& reply);
// The reply's card-data length field (characters 80-83); "" when too short.
std::string ReplyCardDataLength(const std::string& reply);
// The reply from `from` to 10 characters before its end. 0, or 850002 when
// the reply is shorter than that.
int ReplyTail(const std::string& reply, std::size_t from, std::string& out);
// `count` reply characters from `from`. 0 or 850002.
int ReplyField(const std::string& reply, std::size_t from, std::size_t count, std::string& out);

}  // namespace ambrix
