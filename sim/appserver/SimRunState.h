#pragma once
// What the simulated application server keeps of a run so that a server
// started again goes on with it: the accounts as they are now (registered
// ones, changed passwords and profiles, a terminal handed over), the bill
// states the bank page set, the orders the front-end handed out with their
// owners, the loads recorded with theirs, and the orders completed.
//
// What an arrangement gives at each start (the demo's history, its points
// total, its unfinished order) is not part of it: the loads recorded are
// replayed over the arrangement, so each trade and each point counts once.
#include <map>
#include <string>
#include <vector>

#include "sim/appserver/AccountServiceSim.h"
#include "sim/journal/SimLoadJournal.h"

namespace sim {

struct SimRunState {
  struct Account {
    AppAccount account;  // password left empty: the hash logs in
    std::string hash;    // double MD5 of the password
    bool operator==(const Account&) const = default;
  };
  // An order or a load with the account that held its terminal when the
  // server learnt of it (empty: none did).
  struct Order {
    std::string owner;
    SimUnfinishedOrder order;
    bool operator==(const Order&) const = default;
  };
  struct Load {
    std::string owner;
    SimJournalEntry entry;
    bool operator==(const Load&) const = default;
  };

  std::vector<Account> accounts;
  std::vector<SimRegistration> registrations;
  int registered = 0;                             // registrations numbered so far
  std::map<std::string, std::string> billStates;  // by order id
  std::vector<Order> orders;                      // in the order handed out
  std::vector<Load> loads;                        // in the order recorded
  std::vector<std::string> completed;             // order ids that left the BCZOS list

  bool operator==(const SimRunState&) const = default;
};

}  // namespace sim
