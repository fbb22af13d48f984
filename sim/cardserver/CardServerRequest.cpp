/*
 * Cuts a raw request frame into named fields and collects what is wrong with it.
 * ParseCardServerRequest reads the frame head, checks the signature, reads the inner header and
 * then tries each body layout the header type allows. A failure in the frame head or inner header
 * ends the parse with the kind still Unknown. A wrong signature is only noted and the parse goes
 * on, so the server can tell a message that is merely wrongly signed from a malformed one.
 */
#include "CardServerRequest.h"

#include "FieldReader.h"
#include "SimSignature.h"

namespace cardserver_sim {
namespace {

using Rule = FieldReader::Rule;

// 4 + 12 + 4 + 6 + 32 characters; the signed inner message starts here.
constexpr std::size_t kFrameHead = 58;   // outer length, terminal id, "0000", "010002", signature
// 4 for the length, then 6 + 14 + 2 + 4 + 6 for the header.
constexpr std::size_t kInnerHead = 36;   // inner length and the 32-character header

// The candidates for a header type: two kinds share "110101" and "201101".
std::vector<MessageKind> Candidates(const std::string& type) {
  // The order matters for a pair: the first kind is kept when neither layout fits and the second
  // gets no further.
  if (type == "110101") return {MessageKind::CpuTrade, MessageKind::M1Trade};
  if (type == "201101") return {MessageKind::LoadRequest, MessageKind::M1WriteBack};
  if (type == "301101") return {MessageKind::DebitRequest};
  if (type == "210101") return {MessageKind::LoadCredit};
  if (type == "310101") return {MessageKind::DebitCredit};
  if (type == "220101") return {MessageKind::LoadResult};
  if (type == "320101") return {MessageKind::DebitResult};
  if (type == "101101") return {MessageKind::SzCardInfo};
  if (type == "200101") return {MessageKind::SzLoad};
  if (type == "300301") return {MessageKind::SzDebit};
  return {};
}

// Two kinds share a type; the field that tells them apart, read at its
// place, picks one. A body whose fields have moved leaves both.
std::vector<MessageKind> Narrowed(std::vector<MessageKind> candidates, const std::string& body) {
  if (candidates.size() != 2) return candidates;
  if (candidates[0] == MessageKind::CpuTrade && body.size() > 76) {
    if (body.compare(74, 2, "01") == 0) return {MessageKind::CpuTrade};
    if (body.compare(74, 2, "02") == 0) return {MessageKind::M1Trade};
  }
  // The two marks start at the same place but cannot both match, as "000046" differs from zeros in
  // its last two digits.
  if (candidates[0] == MessageKind::LoadRequest && body.size() > 36) {
    if (body.compare(26, 6, "000046") == 0) return {MessageKind::LoadRequest};
    if (body.compare(26, 10, "0000000000") == 0) return {MessageKind::M1WriteBack};
  }
  return candidates;
}

}  // namespace

std::string CardServerRequest::Field(const std::string& name) const {
  const auto it = fields.find(name);
  return it == fields.end() ? "<missing " + name + ">" : it->second;
}

CardServerRequest ParseCardServerRequest(const std::string& raw, const std::string& requestConstant) {
  CardServerRequest request;
  request.raw = raw;
  FieldReader frame(raw, 0, request.fields, request.problems);
  frame.Field("outerLength", 4, Rule::Digits);
  // The outer length counts its own 4 digits: a frame of 300 characters starts with "0300".
  if (!frame.Failed() && std::stoul(frame.Last()) != raw.size())
    frame.Fail("outer length " + frame.Last() + " for a frame of " + std::to_string(raw.size()));
  frame.Field("posid", 12, Rule::Hex);
  frame.Literal("fixed", "0000");
  frame.Literal("fixed", "010002");
  frame.Field("signature", 32, Rule::Any);
  if (frame.Failed()) return request;

  const std::string inner = raw.substr(kFrameHead);
  const std::string signature = request.fields["signature"];
  request.signatureChecked = true;
  // The signature covers the inner message with its length, but not the outer length or the
  // terminal id. The comparison is exact, so the case of the hex digits counts.
  request.signatureOk = signature == frontend_sim::Md5Hex(inner + requestConstant);
  if (!request.signatureOk) request.problems.push_back("signature: \"" + signature + "\" does not sign the message");

  FieldReader head(inner, kFrameHead, request.fields, request.problems);
  head.Field("innerLength", 4, Rule::Digits);
  if (!head.Failed() && std::stoul(head.Last()) != inner.size())
    head.Fail("inner length " + head.Last() + " for an inner message of " + std::to_string(inner.size()));
  head.Field("type", 6, Rule::Any);
  // Looked up with count first, because the index operator would add an empty "type" and Has would
  // then report a field that was never read.
  request.type = request.fields.count("type") ? request.fields["type"] : std::string();
  head.Field("headerDateTime", 14, Rule::Digits);
  head.Literal("fixed", "10");
  head.Field("cardDataLength", 4, Rule::Digits);
  head.Literal("fixed", "000000");
  if (head.Failed()) return request;

  const std::string body = inner.substr(kInnerHead);
  const std::vector<MessageKind> candidates = Narrowed(Candidates(request.type), body);
  if (candidates.empty()) {
    request.problems.push_back("type: \"" + request.type + "\" is no message of the card server");
    return request;
  }
  const std::size_t cardDataLength = std::stoul(request.fields["cardDataLength"]);
  // The layout that fits, or else the one that got further.
  std::size_t best = 0;
  std::map<std::string, std::string> bestFields;
  std::vector<std::string> bestProblems;
  for (const MessageKind kind : candidates) {
    std::map<std::string, std::string> fields;
    std::vector<std::string> problems;
    const std::size_t reach = ParseBody(kind, body, cardDataLength, fields, problems);
    // The first candidate is always taken. A later one replaces it only if the kept one has
    // problems and the new one has none or got further: if the first fails at 74 and the second at
    // 120, the second is kept and its problem reported.
    if (request.kind == MessageKind::Unknown || (!bestProblems.empty() && (problems.empty() || reach > best))) {
      request.kind = kind;
      best = reach;
      bestFields = std::move(fields);
      bestProblems = std::move(problems);
    }
  }
  // merge leaves names that are already present alone, so a body field cannot overwrite one from
  // the frame or header.
  request.fields.merge(bestFields);
  for (std::string& problem : bestProblems)
    request.problems.push_back(std::string(KindName(request.kind)) + " body: " + problem);
  return request;
}

}  // namespace cardserver_sim
