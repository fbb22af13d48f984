/*
 * Supplies the system check with its probes: the configured addresses, whether a web page answers,
 * and whether the smart card service can be used, starting it if needed. The slow probes watch a
 * stop flag that another thread can set. Settings that cannot be loaded give empty addresses
 * instead of an exception.
 */
#include "CheckProbes.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "platform/fs/AppFolder.h"
#include "platform/http/HttpFetch.h"
#include "platform/pcsc/PcscReaderList.h"
#include "platform/service/ServiceControl.h"
#include "platform/settings/OperatorSettings.h"
#include "platform/time/Clock.h"

namespace {

using namespace std::chrono_literals;
using platform::service::ServiceState;

constexpr auto kStep = 100ms;
constexpr auto kSettle = 1000ms;
constexpr auto kStartLimit = 10000ms;

// Sleeps `span` in steps, ending early when `stop` is set; false then.
bool SleepUnlessStopped(std::chrono::milliseconds span, const std::atomic<bool>& stop) {
  // A span of 250 ms is slept as 100, 100 and 50, so a stop is noticed after about 100 ms at the
  // latest.
  for (auto left = span; left > 0ms; left -= kStep) {
    if (stop.load()) return false;
    platform::SleepFor(std::min(left, std::chrono::milliseconds(kStep)));
  }
  return !stop.load();
}

}  // namespace

std::string FormatLogLine(const char* format, ...) {
  char line[kLogLineLimit + 1];
  va_list arguments;
  va_start(arguments, format);
  // Text longer than kLogLineLimit is cut, since vsnprintf keeps to the buffer and terminates it;
  // the line end is added after the cut.
  const int written = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (written < 0) line[0] = '\0';
  return std::string(line) + "\r\n";
}

CheckAddresses ReadCheckAddresses() {
  platform::OperatorSettings settings;
  std::filesystem::path folder;
  try {
    folder = platform::ApplicationFolder();
    settings = platform::OperatorSettings::Load(folder / platform::kOperatorSettingsFile);
  } catch (const std::runtime_error&) {
  }
  CheckAddresses addresses{settings.GetOr("CheckHttpAddress", {}), settings.GetOr("CheckHttpsAddress", {}),
                           settings.GetOr("WebSiteCaFile", {})};
  // Resolved against the application's folder, so that the result does not depend on the working
  // directory.
  if (!addresses.caFile.empty() && std::filesystem::path(addresses.caFile).is_relative() && !folder.empty()) {
    addresses.caFile = (folder / addresses.caFile).string();
  }
  return addresses;
}

bool WebPageAnswers(const std::string& url, const std::string& caFile, const std::atomic<bool>& stop) {
  platform::HttpFetchRequest request;
  request.url = url;
  request.userAgent = "Client";
  request.caFile = caFile;
  request.cancel = &stop;
  // The page counts as reached once its answer begins; the body is not read.
  const platform::HttpFetchResult result =
      platform::HttpFetch(request, [](const platform::HttpResponseHead&) { return false; }, {});
  return result.answered;
}

bool SCardSvrRunning() { return platform::pcsc::ContextAvailable(); }

bool StartSCardSvr(const std::atomic<bool>& stop) {
  platform::service::IServiceControl& service = platform::service::CurrentServiceControl();
  if (service.Open()) {
    ServiceState state = ServiceState::Other;
    const bool known = service.Query(state) == 0;
    // A state that cannot be queried is treated like a stopped service, and a start is tried.
    if ((!known || state != ServiceState::Running) && service.Start()) {
      platform::Clock& clock = platform::CurrentClock();
      if (!SleepUnlessStopped(kSettle, stop)) return false;
      // The limit counts from after the settling second, so the waiting adds up to about 11 s at
      // most.
      const auto giveUp = clock.Monotonic() + kStartLimit;
      while (service.Query(state) == 0 && state == ServiceState::StartPending && clock.Monotonic() < giveUp) {
        if (!SleepUnlessStopped(kStep, stop)) return false;
      }
    }
  }
  // The verdict comes from the reader context, not the service state, so it can be true even when
  // the service could not be opened.
  return SCardSvrRunning();
}
