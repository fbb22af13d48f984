/*
 * Derives the update folder and the download page from the operator settings. An explicit update
 * address wins; otherwise one is built from the web site's address, and an empty text tells the
 * caller that there is none.
 */
#include "Start/shared/UpdateSettings.h"

#include <cstdint>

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
  // The site's scheme and port; an address without a scheme is over TLS.
  const std::string address = settings.GetOr("WebSiteAddress", {});
  auto site = platform::SplitUrl(address);
  // Only an address without "://" gets the second try; one that names a scheme but does not split
  // is not retried as https.
  if (!site && !address.empty() && address.find("://") == std::string::npos) {
    site = platform::SplitUrl("https://" + address);
  }
  if (!site) return {};
  const std::uint16_t defaultPort = site->scheme == "https" ? 443 : 80;
  // The scheme's own port is left out: https on 443 adds nothing, https on 8443 adds ":8443".
  const std::string port = site->port == defaultPort ? std::string() : ":" + std::to_string(site->port);
  return site->scheme + "://" + site->host + port + "/driver/client/";
}

std::string DownloadPageAddress() {
  const std::string site = WithoutTrailingSlashes(Settings().GetOr("WebSiteAddress", {}));
  return site.empty() ? std::string() : site + "/Download/";
}
