#pragma once
// One request as the simulated card server received it: the raw frame, the
// kind of message, every field cut at its place (under the names the
// control's members carry: "g_strMeroid", "m_CardNo", "m_strMac1", ...),
// and every check that failed.
//
// The frame: "%04d" of the whole frame | terminal id (12) | "0000" |
// "010002" | signature (32, lower-case MD5 of the inner message and the
// request constant) | inner message: "%04d" of its own length | header
// (type 6, date-time 14, "10", card-data length "%04d", "000000") | body.
#include <map>
#include <string>
#include <vector>

#include "CardServerTypes.h"

namespace cardserver_sim {

struct CardServerRequest {
  std::string raw;
  std::string type;  // the header's 6 characters, when there are that many
  MessageKind kind = MessageKind::Unknown;
  std::map<std::string, std::string> fields;
  std::vector<std::string> problems;  // empty when well-formed and correctly signed
  bool signatureChecked = false;  // the frame got as far as its signature
  bool signatureOk = false;

  bool Ok() const { return problems.empty(); }
  // The field, or "<missing NAME>" so a comparison shows what was absent.
  std::string Field(const std::string& name) const;
  bool Has(const std::string& name) const { return fields.count(name) != 0; }
};

// Checks and cuts a whole frame. Frame fields: "posid", "headerDateTime",
// "cardDataLength", "cardData"; body fields by kind (RequestBodies.cpp).
CardServerRequest ParseCardServerRequest(const std::string& raw, const std::string& requestConstant);

// The body of `kind`, cut at the widths of its layout; `cardDataLength` is
// the header's. Adds the fields and at most one problem; returns how far
// the cut got (the better of two candidate layouts is the one that got
// further).
std::size_t ParseBody(MessageKind kind, const std::string& body, std::size_t cardDataLength,
                      std::map<std::string, std::string>& fields, std::vector<std::string>& problems);

// The card data block of the CPU messages: m_CSN, LL + m_CardSerial,
// LL + m_05File, LL + m_15File, [8 zeros in the transaction request],
// LLLL + m_SpDate (city "1575"; "0000" elsewhere).
void ParseCpuCardData(const std::string& block, bool withZeros, const std::string& city,
                      std::map<std::string, std::string>& fields, std::vector<std::string>& problems);

}  // namespace cardserver_sim
