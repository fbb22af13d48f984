#pragma once
// The e-purse side of the simulated front-end: for a CPU card's load it
// checks MAC1 of the initialise answer that 1309 carries (and that the
// balance in it is the one the card query read), answers MAC2 in the load
// data, and checks the TAC and the balance after of the result 1311. Keys are
// the simulated cards' (CardKeys), so a value taken from a wrong place fails.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CardKeys.h"
#include "PurseCrypto.h"
#include "ReceivedRequest.h"

namespace frontend_sim {

struct PurseCheck {
  std::string messageNo;  // "1309", "1317" or "1311"
  std::string orderId;
  bool ok = false;
  std::string detail;     // what did not match
};

class PurseHost {
 public:
  explicit PurseHost(sim::CardKeys keys) : keys_(std::move(keys)) {}

  // 1309 or 1317 of a CPU load. `termNo` is the terminal number the card
  // query handed out, `date` and `time` (8 and 6 digits) the reply's. On
  // "000000" `loadData` is date, time and MAC2 (card system 318000: the whole
  // credit command); "012059" when MAC1 or the balance do not match, "000003"
  // when the load is unknown (a 1317 without its 1309).
  std::string Load(const ReceivedRequest& request, const std::string& termNo, const std::string& date,
                   const std::string& time, std::string& loadData);
  // 1311 reporting "1" for a load granted here: adds a problem to `request`
  // when the TAC or the balance after are not the card's.
  void Result(ReceivedRequest& request);

  // A 1309 of this order came.
  bool Knows(const std::string& orderId) const;
  std::vector<PurseCheck> Checks() const;

 private:
  struct LoadState {
    sim::LoadValues values;
    bool granted = false;
  };
  void Record(PurseCheck check);

  const sim::CardKeys keys_;
  mutable std::mutex mutex_;
  std::map<std::string, LoadState> loads_;  // by order id
  std::vector<PurseCheck> checks_;
};

}  // namespace frontend_sim
