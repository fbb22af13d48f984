/*
 * Plays a service whose state follows a script. An accepted start or stop loads its path of
 * states, and later queries step through it. Open, Query, Start and Stop also log their names;
 * Answers does not.
 */
#include "support/FakeServiceControl.h"

#include <algorithm>

namespace testing_support {

bool FakeServiceControl::Open() {
  std::lock_guard lock(mutex_);
  calls_.push_back("open");
  return reachable;
}

int FakeServiceControl::Query(State& current) {
  std::lock_guard lock(mutex_);
  calls_.push_back("query");
  ++queries_;
  // A failed query leaves `current` and the path untouched.
  if (std::find(failingQueries.begin(), failingQueries.end(), queries_) != failingQueries.end()) return 5;
  if (!path_.empty()) {
    state = path_.front();
    // The last state is kept: a path of StartPending, Running answers StartPending once, then
    // Running until another path is loaded.
    if (path_.size() > 1) path_.pop_front();
  }
  current = state;
  return 0;
}

bool FakeServiceControl::Start() {
  std::lock_guard lock(mutex_);
  calls_.push_back("start");
  if (!startAccepted) return false;
  path_.assign(startPath.begin(), startPath.end());
  return true;
}

bool FakeServiceControl::Stop() {
  std::lock_guard lock(mutex_);
  calls_.push_back("stop");
  if (!stopAccepted) return false;
  path_.assign(stopPath.begin(), stopPath.end());
  return true;
}

bool FakeServiceControl::Answers() {
  std::lock_guard lock(mutex_);
  return answers;
}

std::vector<std::string> FakeServiceControl::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

int FakeServiceControl::CountOf(const std::string& call) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
}

}  // namespace testing_support
