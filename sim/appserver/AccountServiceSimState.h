#pragma once
// The state the account and list handlers share (private to the two source
// files of AccountServiceSim).
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/appserver/AccountServiceSim.h"
#include "sim/appserver/SimRunState.h"

namespace sim {

struct AccountServiceSim::State {
  struct Entry {
    AppAccount account;
    std::string hash;  // double MD5 of the password
  };

  mutable std::mutex mutex;
  std::map<std::string, Entry> accounts;  // by user id
  std::vector<SimRegistration> registrations;
  int registered = 0;
  std::string pwdseq = "000001";
  std::string dypwd = "123456";
  std::set<std::string> smsFailures;
  std::map<std::string, std::string> listXml;  // by request code
  std::optional<std::string> totalPoint = std::string("0");
  std::vector<SimUnfinishedOrder> unfinished;
  SmsSink smsSink;
  std::set<std::string> handOverPos;
  struct Dated {
    std::string owner;  // user id; empty: every account
    std::string date;   // "YYYYMMDD"
    SimListRecord record;
  };
  std::map<std::string, std::vector<Dated>> dated;  // by request code
  std::unique_ptr<SimLoadJournal> journal;
  AppServerSim* server = nullptr;  // its bill states
  // Orders the front-end handed out, in order, with the account that held
  // the terminal when the server learnt of them (empty: none did).
  using RunOrder = SimRunState::Order;
  std::vector<RunOrder> runOrders;
  // Loads recorded, in order, with the account that held the terminal.
  std::vector<SimRunState::Load> loads;
  // Orders whose load was recorded: each load's own order and the order it
  // completed. A load of one of them adds no second trade or points.
  std::set<std::string> loaded;
  // Orders that left the BCZOS list: loaded, or completed (CompleteOrder).
  std::set<std::string> completed;
  std::filesystem::path stateFile;  // empty: the run is not kept

  // With `mutex` held: a load that reached a card recorded for `owner` (see
  // AccountServiceSim::Record); false when it was recorded before.
  bool RecordLoad(const SimJournalEntry& load, const std::string& owner);
  // With `mutex` held: an order the front-end handed out, kept once; false
  // when it was known.
  bool RecordOrder(const SimJournalEntry& order);
  // With `mutex` held: the order leaves the lists of unfinished orders.
  void Complete(const std::string& orderid);
  // With `mutex` held: what a server started again needs.
  SimRunState RunState() const;
  // With `mutex` held: the run state written to stateFile, when one is kept;
  // a failure is told on stderr.
  void Save() const;

  // With `mutex` held: the user id of the account that holds `posid`; empty
  // when none does.
  std::string Holder(const std::string& posid) const {
    for (const auto& [userid, entry] : accounts) {
      if (!posid.empty() && entry.account.posid == posid) return userid;
    }
    return {};
  }
  // With `mutex` held: the orders BCZOS lists to `userid` (to every account
  // when empty): those added, then the paid run orders not loaded.
  std::vector<SimUnfinishedOrder> Unfinished(const std::string& userid) const;

  // With `mutex` held: the account of `userid` when `hash` is its password's.
  Entry* Authorised(const std::string& userid, const std::string& hash) {
    const auto it = accounts.find(userid);
    return it != accounts.end() && it->second.hash == hash ? &it->second : nullptr;
  }
};

// A value the client encoded twice (percent-encoded UTF-8, percent-encoded
// again) back to GBK; "+" is a blank.
std::string SimDecodeTwice(const std::string& text);

}  // namespace sim
