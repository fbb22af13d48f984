/*
 * Builds signed card-server requests from the inside out and picks reply fields by fixed position.
 * The field readers check only that the reply is long enough; the signature is a separate step,
 * ReplySignatureOk, which the caller has to run itself.
 */
#include "Ambrix/CardServerMessage.h"

#include <cstdio>

#include "Ambrix/CommonFunc.h"
#include "Ambrix/ControlGlobals.h"
#include "Ambrix/ControlSettings.h"
#include "Ambrix/MessageFields.h"

namespace ambrix {
namespace {

// 4 + 12 + 4 + 6 + 32 = 58. A reply lacks the 4-digit length, so its signature starts at 12 + 4 +
// 6 = 22 and the signed part at 22 + 32 = 54.
constexpr std::size_t kFrameHead = 58;  // outer length, terminal id, "0000", "010002", signature
constexpr std::size_t kSignatureAt = 22;
constexpr std::size_t kSignedFrom = 54;

// "%04d" of a length, or "" when it has more digits.
std::string Length4(std::size_t value) {
  // The format's width is only a minimum: 10000 would print five digits and shift every later
  // field.
  if (value > 9999) return {};
  char text[8];
  std::snprintf(text, sizeof text, "%04zu", value);
  return text;
}

}  // namespace

int FrameRequest(const std::string& type, const std::string& body, std::size_t cardDataLength, std::string& frame) {
  frame.clear();
  const std::string constant = CurrentSettings().requestConstant;
  if (constant.empty()) return kSignatureWrong;
  MessageFields header;
  header.Field(type, 6).Field(GetDateTime(), 14).Field("10", 2).Field(Length4(cardDataLength), 4).Field("000000", 6);
  if (!header.Ok()) return kFieldWrong;
  // The 4 counts the length field itself. The header has 32 characters, so a 100-character body
  // gives 0136 here and 0194 for the whole frame.
  const std::string innerLength = Length4(4 + header.Text().size() + body.size());
  const std::string outerLength = Length4(kFrameHead + 4 + header.Text().size() + body.size());
  if (innerLength.empty() || outerLength.empty()) return kFieldWrong;
  const std::string inner = innerLength + header.Text() + body;
  MessageFields whole;
  whole.Field(outerLength, 4).Field(g_strPosid.Get(), 12).Field("0000", 4).Field("010002", 6);
  whole.Field(MD5Hex(inner + constant), 32).Data(inner);
  if (!whole.Ok()) return kFieldWrong;
  frame = whole.Text();
  return 0;
}

bool ReplySignatureOk(const std::string& reply) {
  const std::string constant = CurrentSettings().replyConstant;
  if (constant.empty() || reply.size() < kSignedFrom) return false;
  std::string received = reply.substr(kSignatureAt, 32);
  for (char& c : received)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return received == MD5Hex(reply.substr(kSignedFrom) + constant);
}

int TakeReplyDate(const std::string& reply, bool tradeTime) {
  std::string dateTime;
  if (const int r = ReplyField(reply, 64, 14, dateTime); r != 0) return r;
  SetWorkDate(dateTime.substr(0, 8));
  if (tradeTime) g_strTradeTime.Set(dateTime);
  return 0;
}

// "000123" gives 123; six digits always fit an int.
int ReplyResult(const std::string& reply) {
  std::string code;
  if (const int r = ReplyField(reply, 84, 6, code); r != 0) return r;
  int value = 0;
  for (const char c : code) {
    if (c < '0' || c > '9') return kReplyTooShortForField;  // no code the server can mean
    value = value * 10 + (c - '0');
  }
  return value;
}

// A failed ReplyField leaves its output untouched, so the text stays empty and the result can be
// ignored.
std::string ReplyCardDataLength(const std::string& reply) {
  std::string length;
  ReplyField(reply, 80, 4, length);
  return length;
}

// With from 90, a reply of 120 characters gives the 20 at 90 to 109; one of exactly 100 gives an
// empty text and still 0.
int ReplyTail(const std::string& reply, std::size_t from, std::string& out) {
  if (reply.size() < from + 10) return kReplyTooShortForField;
  out = reply.substr(from, reply.size() - 10 - from);
  return 0;
}

int ReplyField(const std::string& reply, std::size_t from, std::size_t count, std::string& out) {
  // Checked first because substr throws when from lies past the end and otherwise silently returns
  // fewer characters.
  if (reply.size() < from + count) return kReplyTooShortForField;
  out = reply.substr(from, count);
  return 0;
}

}  // namespace ambrix
