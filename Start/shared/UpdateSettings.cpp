#include "Start/shared/UpdateSettings.h"


#include "platform/http/Url.h"
#include "platform/settings/OperatorSettings.h"

namespace {

platform::OperatorSettings Settings() { return platform::OperatorSettings::LoadFromApplicationFolder(); }

std::string WithoutTrailingSlashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

std::string UpdateBaseAddress() {
  const platform::OperatorSettings settings = Settings();
  if (const auto base = settings.Get("UpdateBaseAddress"); base && !base->empty()) {
    return base->back() == '/' ? *base : *base + "/";
  }
  // Code is fetched from here: by default over TLS, whatever the site uses.
  const auto site = platform::SplitUrl(settings.GetOr("WebSiteAddress", {}));
  if (!site) return {};
  return "https://" + site->host + "/driver/client/";
}

std::string DownloadPageAddress() {
  const std::string site = WithoutTrailingSlashes(Settings().GetOr("WebSiteAddress", {}));
  return site.empty() ? std::string() : site + "/Download/";
}
