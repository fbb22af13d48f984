/*
 * Turns a desk's draft into the text of a reply. The desk fills the body by reply position, and
 * FrameReply then wraps it from the inside out, since the inner length, the signature and the
 * outer length each cover text that must be final by then. Faults that change the body therefore
 * act before the signing, those on signature and length field after it.
 */
#include "CardServerReply.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "SimSignature.h"

namespace cardserver_sim {
namespace {

std::string Dec4(std::size_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04zu", value);
  return text;
}

}  // namespace

void ReplyDraft::Put(std::size_t position, std::string_view text) {
  const std::size_t at = position - kReplyBody;
  // On an empty body, position 95 and "12" give offset 5 and the body "0000012".
  if (body.size() < at + text.size()) body.resize(at + text.size(), '0');
  body.replace(at, text.size(), text);
}

void ReplyDraft::CardDataAndTail(const std::string& cardData) {
  body += cardData;
  body += std::string(10, '0');
  cardDataLength = cardData.size();
}

std::string FrameReply(const ReplyFraming& framing, const ReplyDraft& draft, Fault fault) {
  std::string body = draft.body;
  if (fault == Fault::OneShort) {
    // One character under the minimum, or one under the whole reply.
    const std::size_t whole = kReplyBody + body.size();
    const std::size_t length = framing.minimum != 0 ? framing.minimum - 1 : whole - 1;
    body.resize(length - kReplyBody, '0');
  }
  if (fault == Fault::AtMinimum && framing.minimum != 0) {
    // The kept end is the card data and its 10 closing zeros: with minimum 259 and 20 characters
    // of card data, 30 are kept and 139 stand before them.
    const std::size_t kept = std::min(body.size(), draft.cardDataLength + 10);
    const std::size_t wanted = framing.minimum - kReplyBody;
    std::string before = body.substr(0, body.size() - kept);
    before.resize(wanted > kept ? wanted - kept : 0, '0');
    body = before + body.substr(body.size() - kept);
  }
  const std::string header =
      framing.type + framing.dateTime + "10" + Dec4(draft.cardDataLength) + draft.code;
  // The inner length counts its own 4 digits and the 32-character header, so a body of 300 gives
  // "0336".
  const std::string inner = Dec4(4 + header.size() + body.size()) + header + body;
  std::string signature = frontend_sim::Md5Hex(inner + framing.replyConstant);
  if (fault == Fault::BadSignature) signature[0] = signature[0] == '0' ? '1' : '0';
  if (fault == Fault::UpperCaseSignature)
    for (char& c : signature) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string text = framing.posid + "0000" "010002" + signature + inner;
  return (fault == Fault::ShortLengthField ? std::string("0003") : Dec4(4 + text.size())) + text;
}

}  // namespace cardserver_sim
