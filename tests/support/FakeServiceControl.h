#pragma once
// A smart-card service that tests script: its state, whether start and stop
// are accepted, and the states it passes through afterwards (one per query;
// the last one stays).
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/service/ServiceControl.h"

namespace testing_support {

class FakeServiceControl final : public platform::service::IServiceControl {
 public:
  using State = platform::service::ServiceState;

  bool Open() override;
  int Query(State& state) override;
  bool Start() override;
  bool Stop() override;
  bool Answers() override;

  // The service answers its clients (a PC/SC context can be made).
  bool answers = false;
  bool reachable = true;
  bool startAccepted = true;
  bool stopAccepted = true;
  State state = State::Stopped;
  std::vector<State> startPath{State::StartPending, State::Running};
  std::vector<State> stopPath{State::StopPending, State::Stopped};
  // Queries that fail, counted from now (1 = the next one), with error 5.
  std::vector<int> failingQueries;

  // "open", "query", "start", "stop" in call order.
  std::vector<std::string> Calls() const;
  int CountOf(const std::string& call) const;

 private:
  mutable std::mutex mutex_;
  std::deque<State> path_;
  int queries_ = 0;
  std::vector<std::string> calls_;
};

}  // namespace testing_support
