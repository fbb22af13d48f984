/*
 * Answers from an installed probe if there is one; otherwise loopback hosts count as reachable and
 * other addresses depend on a running non-loopback interface. No traffic is sent by the built-in
 * check.
 */
#include "platform/net/Connectivity.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <mutex>

#include "platform/http/Url.h"

namespace platform {
namespace {

std::mutex g_mutex;
std::function<bool(const std::string&)> g_probe;

bool IsLoopbackHost(const std::string& host) {
  return host == "localhost" || host.rfind("127.", 0) == 0 || host == "[::1]" || host == "::1";
}

bool AnyInterfaceUp() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool up = false;
  for (const ifaddrs* entry = list; entry != nullptr && !up; entry = entry->ifa_next) {
    // getifaddrs may list an interface without an address.
    if (entry->ifa_addr == nullptr) continue;
    const int family = entry->ifa_addr->sa_family;
    const unsigned flags = entry->ifa_flags;
    up = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) && (flags & IFF_RUNNING) &&
         !(flags & IFF_LOOPBACK);
  }
  ::freeifaddrs(list);
  return up;
}

}  // namespace

bool HasNetworkConnection(const std::string& url) {
  std::function<bool(const std::string&)> probe;
  {
    std::lock_guard lock(g_mutex);
    // Copied so that the probe runs outside the lock and may itself install another.
    probe = g_probe;
  }
  if (probe) return probe(url);
  const auto parts = SplitUrl(url);
  if (parts && IsLoopbackHost(parts->host)) return true;
  return AnyInterfaceUp();
}

void InstallConnectivityProbe(std::function<bool(const std::string& url)> probe) {
  std::lock_guard lock(g_mutex);
  g_probe = std::move(probe);
}

}  // namespace platform
