/*
 * Cuts the part of a reply that follows its 31-byte head into fields. The parsers compare the size
 * with a minimum, then take leading fields from the front and trailing ones from the end; except
 * in the amount check, what lies between is data of variable length. The content of the fields is
 * not judged here.
 */
#include "city/FrontEndReplies.h"

namespace {

// Characters [from, to) of the rest; callers have checked the length.
std::string Cut(const std::string& rest, std::size_t from, std::size_t to) { return rest.substr(from, to - from); }

}  // namespace

std::optional<CardQueryReply> ParseCardQueryReply(const std::string& rest) {
  if (rest.size() < kCardQueryRestMin) return std::nullopt;
  const std::size_t tail = rest.size() - kReplyTail;
  CardQueryReply reply;
  reply.flags = Cut(rest, 0, 3);
  // These 24 characters are also the start of data. In a rest of the minimum 135, data is empty
  // and they come from the tail, still within bounds.
  reply.termNo = Cut(rest, 3, 15);
  reply.loadPin = Cut(rest, 15, 27);
  reply.data = Cut(rest, 3, tail);
  reply.reserved1 = rest.substr(tail, 20);
  return reply;
}

std::optional<LoadRequestReply> ParseLoadRequestReply(const std::string& rest) {
  if (rest.size() < kLoadRequestRestMin) return std::nullopt;
  const std::size_t len = rest.size();
  LoadRequestReply reply;
  reply.retinfo = Cut(rest, 0, 120);
  reply.data = Cut(rest, 120, len - 132);
  // The tail has four 20-wide places at 132, 112, 92 and 72 from the end, each read only in part,
  // then two of 10 and the 32-character signature.
  reply.scriptFlag = rest.substr(len - 132, 10);
  reply.confirm1 = rest.substr(len - 112, 12);
  reply.confirm2 = rest.substr(len - 92, 10);
  reply.confirm3 = rest.substr(len - 72, 12);
  reply.posSeq = rest.substr(len - 52, 10);
  reply.prelocalseq = rest.substr(len - 42, 10);
  return reply;
}

std::optional<std::string> ParseAmountCheckReply(const std::string& rest) {
  if (rest.size() < kAmountCheckRestMin) return std::nullopt;
  return rest.substr(0, 20);
}

std::optional<LoadReply> ParseLoadReply(const std::string& rest) {
  if (rest.size() < kLoadRestMin) return std::nullopt;
  // The fixed front is 12 + 10 + 12 + 10 + 10 + 120 = 174 wide, so a rest of 306 has empty data.
  const std::size_t tail = rest.size() - kReplyTail;
  LoadReply reply;
  reply.confirm1 = Cut(rest, 0, 12);
  reply.confirm2 = Cut(rest, 12, 22);
  reply.confirm3 = Cut(rest, 22, 34);
  reply.posSeq = Cut(rest, 34, 44);
  reply.prelocalseq = Cut(rest, 44, 54);
  reply.retinfo = Cut(rest, 54, 174);
  reply.data = Cut(rest, 174, tail);
  reply.reserved1 = rest.substr(tail, 20);
  return reply;
}

std::optional<CardLockReply> ParseCardLockReply(const std::string& rest) {
  if (rest.size() < kCardLockRestMin) return std::nullopt;
  const std::size_t tail = rest.size() - kReplyTail;
  CardLockReply reply;
  reply.retinfo = Cut(rest, 0, 120);
  reply.data = Cut(rest, 120, tail);
  reply.reserved1 = rest.substr(tail, 20);
  return reply;
}
