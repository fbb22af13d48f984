#pragma once
// The state the account and list handlers share (private to the two source
// files of AccountServiceSim).
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/appserver/AccountServiceSim.h"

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
  const AppServerSim* server = nullptr;  // its bill states
  // Orders the front-end handed out, in order, with the account that held
  // the terminal when the server learnt of them (empty: none did).
  struct RunOrder {
    std::string owner;
    SimUnfinishedOrder order;
  };
  std::vector<RunOrder> runOrders;
  std::set<std::string> loaded;  // orders whose load reached a card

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
