#pragma once
// The CPU-card side of the simulated card server: the transaction request
// hands out the server's order number (or, with the Xiamen retry code, a
// command list after which the card is read again), the load and debit
// requests hand out the initialise list, the credits check the card's
// initialise answer (MAC1 of a load, the balance) and hand out the credit or
// debit command with MAC2 or MAC1 computed with the simulated cards' keys,
// and the results are checked against what the card must have answered
// (TAC, MAC2, balance after, online or offline counter).
//
// Every message of a trade must carry the values the earlier ones did (card
// number, balance, UID, amount, trade time); the serial of city "1592"
// must grow by the 8-character challenge with every message, that of other
// cities must stay. Disagreements are problems of the request.
//
// Thread-safe.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "CardKeys.h"
#include "CardServerReply.h"
#include "CardServerRequest.h"
#include "PurseCrypto.h"

namespace cardserver_sim {

class CpuTradeDesk {
 public:
  explicit CpuTradeDesk(sim::CardKeys keys) : keys_(std::move(keys)) {}

  // A well-formed request of a CPU kind (the results with card kind "01").
  // `plan` gives the result code and whether the card data stays empty;
  // problems found here go into `request`, and the reply then carries
  // kFormatRefused or kUnknownTrade (kCardCheckFailed, kBalanceTooLow when
  // the card's answers say so).
  void Answer(CardServerRequest& request, const ReplyPlan& plan, const Scenario& scenario, ReplyDraft& reply);

 private:
  struct Trade {
    std::string city, cardNo, balance, csn, serial, file15;
    bool prepared = false;  // a load or debit request came
    bool load = true;
    std::uint32_t amount = 0;
    std::string tradeTime, debitKind;
    bool credited = false;  // MAC2 or the debit's MAC1 went out
    sim::LoadValues loadValues;
    sim::PurchaseValues purchaseValues;
  };

  void TransactionRequest(CardServerRequest& request, const ReplyPlan& plan, ReplyDraft& reply);
  void TradeRequest(CardServerRequest& request, Trade& trade, const ReplyPlan& plan, const Scenario& scenario,
                    ReplyDraft& reply);
  void CreditRequest(CardServerRequest& request, Trade& trade, const ReplyPlan& plan, const Scenario& scenario,
                     ReplyDraft& reply);
  void ResultRequest(CardServerRequest& request, const ReplyPlan& plan, ReplyDraft& reply);
  // The serial rule and the values every message of the trade repeats.
  bool Consistent(CardServerRequest& request, Trade& trade);

  const sim::CardKeys keys_;
  std::mutex mutex_;
  std::map<std::string, Trade> trades_;             // by the server's order number
  std::map<std::string, std::string> retrySerials_;  // by terminal and UID: serial of a pass answered "011011"
  std::uint64_t orders_ = 0;
  std::uint32_t terminalSequence_ = 0;
};

}  // namespace cardserver_sim
