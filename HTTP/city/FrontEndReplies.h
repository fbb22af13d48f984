#pragma once
// Parsers of the card front-end reply rests. Each first checks that the rest
// is long enough for every field it cuts (a shorter rest gives nullopt) and
// then takes the fields at their fixed places; the reply signature is
// checked separately (ReplySignatureMatches).
#include <cstddef>
#include <optional>
#include <string>

// The reserved fields and the signature that end most rests.
inline constexpr std::size_t kReplyTail = 132;

struct CardQueryReply {  // 1301
  std::string flags;     // characters 0 to 2
  std::string termNo;    // CPU cards
  std::string loadPin;   // CPU cards
  std::string data;      // m_LoadData (CPU) or m_M1Blocks (M1)
  std::string reserved1;
};
inline constexpr std::size_t kCardQueryRestMin = 3 + kReplyTail;
std::optional<CardQueryReply> ParseCardQueryReply(const std::string& rest);

struct LoadRequestReply {  // 1305
  std::string retinfo;
  std::string data;
  std::string scriptFlag;
  std::string confirm1;
  std::string confirm2;
  std::string confirm3;
  std::string posSeq;
  std::string prelocalseq;
};
inline constexpr std::size_t kLoadRequestRestMin = 120 + kReplyTail;
std::optional<LoadRequestReply> ParseLoadRequestReply(const std::string& rest);

inline constexpr std::size_t kAmountCheckRestMin = 20 + 32;  // 1307
std::optional<std::string> ParseAmountCheckReply(const std::string& rest);

struct LoadReply {  // 1309 and 1317
  std::string confirm1;
  std::string confirm2;
  std::string confirm3;
  std::string posSeq;
  std::string prelocalseq;
  std::string retinfo;
  std::string data;
  std::string reserved1;
};
inline constexpr std::size_t kLoadRestMin = 174 + kReplyTail;
std::optional<LoadReply> ParseLoadReply(const std::string& rest);

struct CardLockReply {  // 1313
  std::string retinfo;
  std::string data;
  std::string reserved1;
};
inline constexpr std::size_t kCardLockRestMin = 120 + kReplyTail;
std::optional<CardLockReply> ParseCardLockReply(const std::string& rest);
