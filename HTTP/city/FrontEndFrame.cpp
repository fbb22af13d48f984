/*
 * Frames and signs the messages to the card front-end and checks the signatures of its replies.
 * CurrentFrontEndContext takes one snapshot of settings, time and terminal identity; FrameMessage
 * signs with key 1 from it, while ReplySignatureMatches checks an answer with key 2. The remaining
 * helpers check widths and dates and pad values.
 */
#include "city/FrontEndFrame.h"

#include <chrono>

#include "city/CommCity.h"
#include "city/TerminalIdentity.h"
#include "protocol/ProtocolSettings.h"
#include "terminal/CommonFunc.h"
#include "terminal/MyRunTimeError.h"

FrontEndContext CurrentFrontEndContext() {
  FrontEndContext context;
  context.posid = g_strPosid.Get();
  context.meroid = g_strMeroid.Get();
  context.proxyoid = g_strProxyoid.Get();
  context.posData = g_strPosData.Get();
  context.dllVer = g_strDllVer.Get();
  context.signKey1 = g_strSignKey1.Get();
  context.signKey2 = g_strSignKey2.Get();
  // Read once, because FrameMessage puts the same value in the message head and under the
  // signature; two readings could fall in different seconds and disagree.
  context.dateTime = GetDateTime();
  context.cpuCard = g_bCpuCard != 0;
  context.cardKind = g_nCardKind;
  context.posVer = TerminalPosVer();
  context.posType = TerminalPosType();
  return context;
}

std::string CardPhType(bool cpuCard, int cardKind) {
  if (cardKind == 4) return "03";
  return cpuCard ? "01" : "02";
}

std::string FrameMessage(const std::string& type, const FrontEndContext& context, const std::string& fields,
                         const std::string& signedValues) {
  // The signature is part of the body, so the length counts it: 100 characters of fields give a
  // body of 132.
  const std::string body = fields + MD5Hex(signedValues + context.dateTime + context.signKey1);
  return type + context.dateTime + "0" + Len4(body) + body;
}

std::string ReplyDateTime(const std::string& head) {
  return head.size() >= kReplyHeadSize ? head.substr(6, 14) : std::string();
}

std::string ReplyResultCode(const std::string& head) {
  return head.size() >= kReplyHeadSize ? head.substr(25, 6) : std::string();
}

bool ReplySignatureMatches(const std::string& head, const std::string& rest, const std::string& values,
                           const std::string& signKey2) {
  // The length test comes first because rest.size() - 32 would wrap around for a shorter rest.
  if (head.size() < kReplyHeadSize || rest.size() < 32) return false;
  const std::string expected = MD5Hex(values + ReplyDateTime(head) + ReplyResultCode(head) + signKey2);
  return rest.compare(rest.size() - 32, 32, expected) == 0;
}

bool IsCalendarDate(const std::string& text) {
  if (text.size() != 8) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  const int y = std::stoi(text.substr(0, 4));
  const unsigned m = static_cast<unsigned>(std::stoi(text.substr(4, 2)));
  const unsigned d = static_cast<unsigned>(std::stoi(text.substr(6, 2)));
  // ok() rejects days the month lacks: 20230229 fails, 20240229 passes.
  return y >= 1 && std::chrono::year_month_day(std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)).ok();
}

void RequireWidth(const std::string& value, std::size_t width) {
  if (value.size() != width) throw MyRunTimeError(13);
}

void RequireAtMost(const std::string& value, std::size_t width) {
  if (value.size() > width) throw MyRunTimeError(13);
}

std::string PadRight(const std::string& value, std::size_t width, char fill) {
  // A longer value comes back uncut, so a fixed field needs a check such as RequireAtMost
  // beforehand.
  return value.size() >= width ? value : value + std::string(width - value.size(), fill);
}

std::string PadLeft(const std::string& value, std::size_t width, char fill) {
  return value.size() >= width ? value : std::string(width - value.size(), fill) + value;
}
