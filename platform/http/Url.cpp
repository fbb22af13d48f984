/*
 * Splits web addresses into parts and builds them again, leaving syntax and escaping to libcurl's
 * URL functions. Both directions fill a temporary URL handle and read the outcome through GetPart.
 * They accept only http and https and give nullopt for unusable input or when libcurl cannot be
 * loaded.
 */
#include "platform/http/Url.h"

#include "platform/http/CurlLibrary.h"

#include <memory>
#include <string_view>

namespace platform {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { Curl()->url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// curl allocates the text, so it is copied and then released with curl's own free function. An
// absent part gives nullopt, as any other error does.
std::optional<std::string> GetPart(CURLU* url, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (Curl()->url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string value(text ? text : "");
  Curl()->free(text);
  return value;
}

// The comparison is case-sensitive, so JoinUrl refuses "HTTP".
bool IsWebScheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

std::optional<UrlParts> SplitUrl(const std::string& url) {
  const CurlLibrary* api = Curl();
  if (api == nullptr) return std::nullopt;
  UrlHandle handle(api->url());
  if (!handle || api->url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  UrlParts parts;
  const auto scheme = GetPart(handle.get(), CURLUPART_SCHEME, 0);
  const auto host = GetPart(handle.get(), CURLUPART_HOST, 0);
  // The flag makes curl fill in the scheme's port when the address names none: 443 for https, 80
  // for http.
  const auto port = GetPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  // The path comes back decoded, "/a%20b" as "/a b", whereas the query below keeps its escapes,
  // since decoding could blur its separators.
  const auto path = GetPart(handle.get(), CURLUPART_PATH, CURLU_URLDECODE);
  if (!scheme || !IsWebScheme(*scheme) || !host || host->empty() || !port || !path) return std::nullopt;
  const unsigned long number = std::stoul(*port);
  if (number == 0 || number > 65535) return std::nullopt;
  parts.scheme = *scheme;
  parts.host = *host;
  parts.port = static_cast<std::uint16_t>(number);
  parts.path = path->empty() ? "/" : *path;
  // A missing query is no error and reads the same as an empty one.
  parts.query = GetPart(handle.get(), CURLUPART_QUERY, 0).value_or("");
  return parts;
}

std::optional<std::string> JoinUrl(const std::string& scheme, const std::string& host, std::uint16_t port,
                                   const std::string& path) {
  const CurlLibrary* api = Curl();
  if (!IsWebScheme(scheme) || host.empty() || port == 0 || api == nullptr) return std::nullopt;
  UrlHandle handle(api->url());
  if (!handle) return std::nullopt;
  const std::string portText = std::to_string(port);
  // Gives the path exactly one added slash when it lacks a leading one: "a" becomes "/a" and ""
  // becomes "/".
  const std::string pathText = path.empty() || path.front() != '/' ? "/" + path : path;
  // Only the path is encoded on entry, so it is expected in decoded form, as SplitUrl returns it;
  // "/a b" becomes "/a%20b".
  if (api->url_set(handle.get(), CURLUPART_SCHEME, scheme.c_str(), 0) != CURLUE_OK ||
      api->url_set(handle.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
      api->url_set(handle.get(), CURLUPART_PORT, portText.c_str(), 0) != CURLUE_OK ||
      api->url_set(handle.get(), CURLUPART_PATH, pathText.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
    return std::nullopt;
  }
  return GetPart(handle.get(), CURLUPART_URL, 0);
}

}  // namespace platform
