#pragma once
// The frame of the card front-end messages and the values every message
// needs besides the card object: identity settings, signing keys, the one
// date-time of the message and the terminal's identity. Pure functions over
// bytes; nothing here touches a socket.
#include <cstddef>
#include <string>

struct FrontEndContext {
  std::string posid;     // 12
  std::string meroid;    // 20
  std::string proxyoid;  // 20
  std::string posData;   // 256 hex
  std::string dllVer;    // at most 20
  std::string signKey1;
  std::string signKey2;
  std::string dateTime;  // 14 digits, taken once per message
  bool cpuCard = false;
  int cardKind = 1;
  std::string posVer;   // 3
  std::string posType;  // 1

  // M, P, O: the merchant values every signature starts with.
  std::string MerchantValues() const { return meroid + proxyoid + posid; }
};

// The context of a message built now: the protocol settings, a fresh
// GetDateTime, the card globals and the terminal's identity.
FrontEndContext CurrentFrontEndContext();

// "01" CPU card, "02" M1 card, "03" a card of kind 4 (overrides both).
std::string CardPhType(bool cpuCard, int cardKind);

// type + date-time + "0" + Len4(body) + body, where body is `fields` followed
// by MD5Hex(signedValues + date-time + key 1).
std::string FrameMessage(const std::string& type, const FrontEndContext& context, const std::string& fields,
                         const std::string& signedValues);

// A reply head is 31 bytes: type 6, date-time 14, flag 1, length 4, result 6.
inline constexpr std::size_t kReplyHeadSize = 31;
std::string ReplyDateTime(const std::string& head);
std::string ReplyResultCode(const std::string& head);

// True when the last 32 bytes of `rest` equal MD5Hex(values + reply date-time
// + result code + key 2). A rest shorter than a signature never matches.
bool ReplySignatureMatches(const std::string& head, const std::string& rest, const std::string& values,
                           const std::string& signKey2);

// True for 8 digits forming a calendar date ("%04d%02d%02d").
bool IsCalendarDate(const std::string& text);

// Field width checks made before a message is built: a value of another
// width throws MyRunTimeError(13), so nothing malformed is ever sent.
void RequireWidth(const std::string& value, std::size_t width);
void RequireAtMost(const std::string& value, std::size_t width);

// `value` followed by `fill` up to `width`; or `fill` before it.
std::string PadRight(const std::string& value, std::size_t width, char fill);
std::string PadLeft(const std::string& value, std::size_t width, char fill);
