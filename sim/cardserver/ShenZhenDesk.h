#pragma once
// The Shenzhen side of the simulated card server: the server drives the card
// with APDU scripts, pass after pass.
//
//   card information ("101101"): a script selects the purse and reads the
//     balance; the pass that returns it is answered "3" (done) with the
//     card number, the balance and an order number.
//   load ("2001") or debit ("3003"): for an order number that a card
//     information handed out, a script initialises the purse; the next pass
//     is checked (MAC1 of a load, the balance) and answered with the credit
//     (MAC2) or debit (MAC1) command; the pass after it is checked (TAC, and
//     MAC2 of a debit) and answered "3" with the balance after last.
//
// Every pass must echo the head of the script it answers and count itself;
// a script marked "FFFF" (a card command failed) is refused with
// kCardScriptFailed.
//
// Thread-safe.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CardKeys.h"
#include "CardServerReply.h"
#include "CardServerRequest.h"
#include "PurseCrypto.h"

namespace cardserver_sim {

class ShenZhenDesk {
 public:
  explicit ShenZhenDesk(sim::CardKeys keys) : keys_(std::move(keys)) {}

  // "101101", "2001" + "01" or "3003" + "01"; `dateTime` is the reply's.
  void Answer(CardServerRequest& request, const ReplyPlan& plan, const Scenario& scenario,
              const std::string& dateTime, ReplyDraft& reply);

 private:
  enum class Stage { ReadBalance, Initialise, Credit };
  struct Session {
    bool info = true;
    bool load = true;
    Stage stage = Stage::ReadBalance;
    std::string head;
    std::vector<std::string> apdus;  // of the outstanding script
    bool emptied = false;            // it went out as its head alone
    int passes = 0;
    int scripts = 0;
    std::string replyDateTime;
    std::string orderId, cardNo, serial;
    std::uint32_t balance = 0;  // before
    std::uint32_t amount = 0;
    std::uint32_t after = 0;    // of a trade: computed at the credit, or read after it
    sim::LoadValues loadValues;
    sim::PurchaseValues purchaseValues;
  };
  struct Information {
    std::string cardNo, serial;
    std::uint32_t balance = 0;
  };

  // The next stage's script, or "done" (empty result and `done` set).
  std::string Pass(CardServerRequest& request, Session& session, const std::string& seq, const ReplyPlan& plan,
                   const Scenario& scenario, ReplyDraft& reply, bool& done);
  bool OpenTrade(CardServerRequest& request, Session& session, ReplyDraft& reply);
  // The script of `stage` with a new head; its head alone when `empty`.
  std::string Script(Session& session, const std::string& seq, Stage stage, std::vector<std::string> apdus,
                     bool empty);

  const sim::CardKeys keys_;
  std::mutex mutex_;
  std::map<std::string, Session> sessions_;         // by server sequence
  std::map<std::string, Information> information_;  // by the order number a card information handed out
  std::uint64_t sequences_ = 0;
  std::uint64_t orders_ = 0;
  std::uint32_t terminalSequence_ = 0;
};

}  // namespace cardserver_sim
