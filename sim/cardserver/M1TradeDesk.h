#pragma once
// The MIFARE Classic side of the simulated card server. The purse of a card
// is value block 8 under the data-sector key derived from the card's serial
// (CardKeys' M1 root key); the serial is the first 4 bytes of block 0, which
// every city's block image begins with.
//
//   card information ("110101", operation "0"): the first pass opens a
//     session (its server sequence) and hands out a script that reads the
//     purse; the pass that returns it is answered "3" (done) with the card
//     number, an order number and the balance. The control keeps the
//     sequence only when the first reply carries card data: after a first
//     reply without (Fault::EmptyCardData), the later passes of that
//     terminal's card information must carry nine zeros, and do.
//   load or debit ("110101", operation "1"): one pass; the script reads the
//     purse and asks for the terminal's random.
//   write-back ("201101"): takes the purse read by that script, answers the
//     balance before and a script that adds (or, Scenario::m1Debits, takes)
//     the amount.
//   results with card kind "02": the balance after must be the balance
//     before plus or minus the amount, TAC and counter zeros.
//
// Thread-safe.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "CardKeys.h"
#include "CardServerReply.h"
#include "CardServerRequest.h"

namespace cardserver_sim {

class M1TradeDesk {
 public:
  explicit M1TradeDesk(sim::CardKeys keys) : keys_(std::move(keys)) {}

  // "110101" of an M1 card and "201101"; `dateTime` is the reply's.
  void Answer(CardServerRequest& request, const ReplyPlan& plan, const Scenario& scenario,
              const std::string& dateTime, ReplyDraft& reply);
  // A result with card kind "02".
  void Result(CardServerRequest& request, const ReplyPlan& plan, ReplyDraft& reply);

 private:
  struct Session {
    std::string uid;
    sim::Bytes key;
    std::string operation;
    std::string cardNo;  // 20, padded
    std::string orderId1;
    int randomBlocks = 0;         // of the script handed out last
    std::size_t returned = 0;     // records it returns
    std::string replyDateTime;    // of the last reply: the control's trade time
    bool writeBack = false;       // the write script went out
    bool sequenceTaken = false;   // the control keeps the sequence for its later passes
    bool debit = false;
    std::uint32_t before = 0;
    std::uint32_t amount = 0;
  };

  void Trade(CardServerRequest& request, const ReplyPlan& plan, const Scenario& scenario, const std::string& dateTime,
             ReplyDraft& reply);
  void WriteBack(CardServerRequest& request, const ReplyPlan& plan, const Scenario& scenario,
                 const std::string& dateTime, ReplyDraft& reply);
  // The purse from the answer to the read script; problems go into `request`.
  bool ReadPurse(CardServerRequest& request, const Session& session, std::uint32_t& balance, ReplyDraft& reply);
  std::string ReadScript(Session& session, int randomBlocks);

  const sim::CardKeys keys_;
  std::mutex mutex_;
  std::map<std::string, Session> sessions_;     // by server sequence
  std::map<std::string, std::string> orders_;   // order number to server sequence
  // Terminal id to the sequence of its card information that goes on
  // without one (its first reply carried no card data).
  std::map<std::string, std::string> unsequenced_;
  std::uint64_t sequences_ = 0;
  std::uint64_t orderCount_ = 0;
};

}  // namespace cardserver_sim
