#pragma once
// The replies of the simulated card server. After its 4-digit length field a
// reply holds, by position: 0 terminal id (12), 12 "0000" "010002", 22 the
// signature (lower-case MD5 of the reply from 54 on and the reply constant),
// 54 inner length, 58 type, 64 date-time (14), 78 "10", 80 card-data length,
// 84 result code, 90 the body.
#include <string>
#include <string_view>
#include <vector>

#include "CardServerTypes.h"

namespace cardserver_sim {

inline constexpr std::size_t kReplyBody = 90;

// What a desk answers: the result code, the body from position 90 on, the
// length of the card data in it, and the purse checks it made.
struct ReplyDraft {
  std::string code = kOk;
  std::string body;
  std::size_t cardDataLength = 0;
  std::vector<PurseCheck> checks;

  // Writes `text` at reply position `position` (90 or more), filling any gap with "0".
  void Put(std::size_t position, std::string_view text);
  // Appends the card data and the 10 closing zeros.
  void CardDataAndTail(const std::string& cardData);
};

struct ReplyFraming {
  std::string posid;     // 12 characters
  std::string type;      // 6 characters
  std::string dateTime;  // 14 characters
  std::string replyConstant;
  std::size_t minimum = 0;  // the kind's minimum reply length (0: none)
};

// The whole reply with its length field, shaped by the fault (signature,
// length field and length faults; the wire faults are the server's).
std::string FrameReply(const ReplyFraming& framing, const ReplyDraft& draft, Fault fault);

}  // namespace cardserver_sim
