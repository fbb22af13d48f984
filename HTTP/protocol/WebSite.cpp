/*
 * Loads the site address once, on first use, and hands out copies under a lock.
 */
#include "protocol/WebSite.h"

#include <mutex>

#include "platform/http/Url.h"
#include "platform/settings/OperatorSettings.h"

namespace {

std::once_flag g_loadOnce;
std::mutex g_mutex;
std::string g_address;

std::string AddressFromSettings(const platform::OperatorSettings& settings) {
  std::string address = settings.GetOr("WebSiteAddress", "");
  while (!address.empty() && address.back() == '/') address.pop_back();
  const auto parts = platform::SplitUrl(address);
  // Callers append their own path, so an address that still has a path or query after trimming is
  // treated as missing.
  if (!parts || parts->path != "/" || !parts->query.empty()) return {};
  return address;
}

void Store(std::string address) {
  std::lock_guard lock(g_mutex);
  g_address = std::move(address);
}

}  // namespace

std::string WebSiteAddress() {
  std::call_once(g_loadOnce,
                 [] { Store(AddressFromSettings(platform::OperatorSettings::LoadFromApplicationFolder())); });
  std::lock_guard lock(g_mutex);
  return g_address;
}

void LoadWebSiteAddress(const platform::OperatorSettings& operatorSettings) {
  // Uses up the first-use load, so it cannot later replace the address stored here.
  std::call_once(g_loadOnce, [] {});
  Store(AddressFromSettings(operatorSettings));
}
