/*
 * Looks up operator settings and supplies a fallback where one is missing; each call asks for the
 * settings again and keeps nothing between calls.
 */
#include "OperatorSite.h"

#include <cstdlib>

#include "ClientFiles.h"
#include "platform/settings/OperatorSettings.h"

namespace {

platform::OperatorSettings Settings() { return platform::OperatorSettings::LoadFromApplicationFolder(); }

}  // namespace

std::string OperatorPage(const std::string& path) {
  std::string site = Settings().GetOr("WebSiteAddress", {});
  while (!site.empty() && site.back() == '/') site.pop_back();
  // A site stored as "site//" with the path "help/" gives "site/help/".
  return site.empty() ? path : site + "/" + path;
}

std::string OperatorValue(const std::string& name) { return Settings().GetOr(name, {}); }

std::uintmax_t ExpectedLauncherSize() {
  const std::string text = Settings().GetOr("LauncherSize", {});
  char* end = nullptr;
  const unsigned long long size = std::strtoull(text.c_str(), &end, 10);
  // The whole text must be a number: "123kb" stops at "k" and falls back to the built-in size, as
  // 0 does.
  if (text.empty() || *end != '\0' || size == 0) return kLauncherSize;
  return size;
}
