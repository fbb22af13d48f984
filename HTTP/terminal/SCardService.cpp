/*
 * Gets the smart-card service running and restarts it on demand. A start first asks whether the
 * service answers its clients and turns to the service manager only when it does not. A restart
 * stops the service, polls until it has stopped, a query fails or the limit passes, and then takes
 * the same start path.
 */
#include "terminal/SCardService.h"

#include <chrono>
#include <cstdio>

#include "platform/time/Clock.h"

namespace {

using namespace std::chrono_literals;
using platform::service::ServiceState;

constexpr auto kPoll = 100ms;
constexpr auto kStartSettle = 1000ms;
constexpr auto kStartLimit = 10000ms;
constexpr auto kStopLimit = 10000ms;

// Asks the manager to start the service when it does not run.
bool StartThroughManager(platform::service::IServiceControl& service) {
  if (!service.Open()) return false;
  ServiceState state = ServiceState::Other;
  // A failed query leaves the state unknown, and a start is then tried anyway.
  const bool known = service.Query(state) == 0;
  if ((!known || state != ServiceState::Running) && service.Start()) {
    platform::Clock& clock = platform::CurrentClock();
    platform::SleepFor(kStartSettle);
    // The limit counts from after the settling sleep, so a pending start is waited for about 1 +
    // 10 = 11 s.
    const auto giveUp = clock.Monotonic() + kStartLimit;
    while (service.Query(state) == 0 && state == ServiceState::StartPending && clock.Monotonic() < giveUp)
      platform::SleepFor(kPoll);
  }
  // Queried afresh, so the result also holds when no start was needed or Start failed.
  return service.Query(state) == 0 && state == ServiceState::Running;
}

}  // namespace

bool StartSCardService() { return StartSCardService(platform::service::CurrentServiceControl()); }

bool StartSCardService(platform::service::IServiceControl& service) {
  // A service that answers runs: the manager is asked only when it does not.
  return service.Answers() || StartThroughManager(service);
}

SCardServiceCheck CheckSCardService() {
  platform::service::IServiceControl& service = platform::service::CurrentServiceControl();
  SCardServiceCheck check;
  check.answered = service.Answers();
  check.running = check.answered || StartThroughManager(service);
  return check;
}

void ServiceRestart() { ServiceRestart(platform::service::CurrentServiceControl()); }

std::string ServiceRestart(platform::service::IServiceControl& service) {
  platform::Clock& clock = platform::CurrentClock();
  const auto started = clock.Monotonic();
  if (!service.Open()) return "";
  std::string line;
  ServiceState state = ServiceState::Other;
  if (service.Query(state) == 0) {
    bool stopping = true;
    // A stop already under way is only waited for. When Stop fails, the loop is skipped and `line`
    // stays empty.
    if (state != ServiceState::Stopped && state != ServiceState::StopPending) stopping = service.Stop();
    while (stopping) {
      // Tested before the first sleep, so a service found stopped gives the success line at once.
      if (state == ServiceState::Stopped) {
        line = "Service stopped successfully\n";
        break;
      }
      platform::SleepFor(kPoll);
      if (const int error = service.Query(state); error != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "QueryServiceStatusEx failed (%d)\n", error);
        line = text;
        break;
      }
      // The limit counts from entry, so the time spent in Open and Stop is part of it; a stop seen
      // in the last query still counts as success.
      if (state != ServiceState::Stopped && clock.Monotonic() - started > kStopLimit) {
        line = "Wait timed out\n";
        break;
      }
    }
  }
  // Reached whatever came of the stop, even after a time-out or a failed query.
  StartSCardService(service);
  return line;
}
