// The run state of AccountServiceSim kept in a file across restarts.
#include <algorithm>
#include <iostream>
#include <system_error>

#include "sim/appserver/AccountServiceSim.h"
#include "sim/appserver/AccountServiceSimState.h"
#include "sim/appserver/SimRunStateFile.h"

namespace sim {
namespace {

// With the state locked: what the file holds, over what was given so far.
// The bill states are set on the server before (its hook is not set yet).
void TakeBack(AccountServiceSim::State& state, const SimRunState& saved) {
  for (const SimRunState::Account& account : saved.accounts)
    state.accounts[account.account.userid] = {account.account, account.hash};
  state.registrations = saved.registrations;
  // The larger count wins, so taking a run back never lowers the counter: 2 so far and 5 saved
  // give 5.
  state.registered = std::max(state.registered, saved.registered);
  for (const SimRunState::Order& order : saved.orders) {
    const bool known = std::any_of(state.runOrders.begin(), state.runOrders.end(),
                                   [&](const auto& run) { return run.order.orderid == order.order.orderid; });
    // Keeps each order id once in runOrders, as RecordOrder does; a new one comes with the owner
    // saved for it.
    if (!known) state.runOrders.push_back(order);
  }
  // Replaying the loads rebuilds the dated records, the points and the loaded ids, which the run
  // state does not hold themselves. The saved owner is passed instead of the terminal's present
  // holder, so a trade stays with its account. A total of "100" and one saved load of "5000" cents
  // give "150".
  for (const SimRunState::Load& load : saved.loads) state.RecordLoad(load.entry, load.owner);
  // Replayed loads complete their own orders; ids that CompleteOrder marked without a load come
  // back only through this list.
  for (const std::string& order : saved.completed) state.Complete(order);
}

}  // namespace

SimRunState AccountServiceSim::State::RunState() const {
  SimRunState run;
  for (const auto& [userid, entry] : accounts) {
    AppAccount account = entry.account;
    // Clears the copy, not the live account. Authorised compares the hash alone, so it needs no
    // plain password after a restart.
    account.password.clear();
    run.accounts.push_back({std::move(account), entry.hash});
  }
  run.registrations = registrations;
  run.registered = registered;
  run.billStates = server->OrderStates();
  run.orders = runOrders;
  run.loads = loads;
  run.completed.assign(completed.begin(), completed.end());
  return run;
}

void AccountServiceSim::State::Save() const {
  if (stateFile.empty()) return;
  // RunState here is the State method, which takes no lock: the caller already holds the mutex,
  // and a std::mutex must not be locked twice by one thread.
  if (!WriteSimRunState(stateFile, RunState()))
    std::cerr << "AccountServiceSim: cannot write the run state to " << stateFile.string() << "\n";
}

SimRunState AccountServiceSim::RunState() const {
  std::lock_guard lock(state_->mutex);
  return state_->RunState();
}

bool AccountServiceSim::KeepState(const std::filesystem::path& file, std::string& note) {
  SimRunState saved;
  std::string problem;
  const SimRunStateRead read = ReadSimRunState(file, saved, problem);
  switch (read) {
    case SimRunStateRead::Loaded:
      note = "run state taken back from " + file.string() + ": " + std::to_string(saved.accounts.size()) +
             " accounts, " + std::to_string(saved.orders.size()) + " orders, " + std::to_string(saved.loads.size()) +
             " loads";
      break;
    case SimRunStateRead::Missing:
      note = "no run state in " + file.string() + " yet: the run starts afresh";
      break;
    case SimRunStateRead::Damaged: {
      std::filesystem::path aside = file;
      aside += ".damaged";
      std::error_code error;
      // The error_code overload reports a failed rename instead of throwing, so the run still
      // starts and the note says "replaced".
      std::filesystem::rename(file, aside, error);
      note = "the run state in " + file.string() + " is damaged (" + problem +
             "): " + (error ? "replaced" : "moved to " + aside.string()) + ", the run starts afresh";
      break;
    }
  }
  // Must come before the Save below, which reads the bill states back from the server.
  for (const auto& [order, billState] : saved.billStates) state_->server->SetOrderState(order, billState);
  {
    std::lock_guard lock(state_->mutex);
    TakeBack(*state_, saved);
    state_->stateFile = file;
    state_->Save();
  }
  // Set after the lock above is released, since the hook takes the same mutex. It holds the shared
  // state, not this object, so it stays valid if the object goes first.
  state_->server->SetOrderStateHook([state = state_] {
    std::lock_guard lock(state->mutex);
    state->Save();
  });
  return read == SimRunStateRead::Loaded;
}

}  // namespace sim
