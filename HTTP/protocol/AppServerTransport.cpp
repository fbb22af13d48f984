/*
 * Works out the application server's address and posts form bodies to it. BuildRequestUrl makes an
 * address and splits it into components; HttpPost joins these again, adds the current time-outs
 * and returns the reply body. The scheme and the time-outs are shared state behind one mutex, and
 * the scheme is read from the operator's settings on first use unless it was loaded before.
 */
#include "protocol/AppServerTransport.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/http/Url.h"
#include "platform/settings/OperatorSettings.h"
#include "platform/text/Gbk.h"
#include "protocol/ProtocolSettings.h"
#include "terminal/MyRunTimeError.h"

namespace {

// Host, path and query each had to fit a buffer of 256 characters.
constexpr std::size_t kMaxComponentChars = 255;
// No reply of the server comes near this; a larger body is refused.
constexpr std::size_t kMaxReplyBytes = 16u << 20;

std::once_flag g_schemeOnce;
std::mutex g_mutex;
std::string g_scheme = "http";
platform::HttpTimeouts g_timeouts;

std::string SchemeFromSettings(const platform::OperatorSettings& settings) {
  std::string value = settings.GetOr("AppServerScheme", "http");
  for (char& c : value) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // Anything but https, in whatever letter case, becomes http: "HTTPS" gives "https", "ftp" gives
  // "http".
  return value == "https" ? "https" : "http";
}

void StoreScheme(std::string scheme) {
  std::lock_guard lock(g_mutex);
  g_scheme = std::move(scheme);
}

std::size_t CharCount(const std::string& gbk) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < gbk.size(); ++count) {
    char16_t unit = 0;
    std::size_t used = 0;
    // A character counts once whether it takes one byte or two. A byte that cannot be decoded
    // counts as one too, which keeps the loop moving.
    at += platform::GbkCharToUtf16(std::string_view(gbk).substr(at), unit, used) ? used : 1;
  }
  return count;
}

std::optional<UrlComponents> Split(const std::string& address) {
  const auto parts = platform::SplitUrl(address);
  if (!parts) return std::nullopt;
  // The query is measured with its question mark, so it may have at most 254 characters itself.
  if (CharCount(parts->host) > kMaxComponentChars || CharCount(parts->path) > kMaxComponentChars ||
      (!parts->query.empty() && CharCount("?" + parts->query) > kMaxComponentChars)) {
    return std::nullopt;
  }
  UrlComponents url;
  url.nScheme = parts->scheme == "https" ? kSchemeHttps : kSchemeHttp;
  url.strHost = parts->host;
  url.nPort = parts->port;
  url.strPath = parts->path;
  return url;
}

}  // namespace

UrlComponents BuildRequestUrl(std::string action) {
  std::string address;
  // An action that begins with "http" is taken as a whole address, and none of the settings are
  // used.
  if (action.starts_with("http")) {
    address = std::move(action);
  } else {
    address = AppServerScheme() + "://" + g_strSvrIP.Get() + ":" + g_strAppPort.Get() + g_strProxyPath.Get() +
              action + "?";
  }
  if (auto url = Split(address)) return *url;
  std::fputs("Error:WinHttpCrackUrl failed!\n", stdout);
  std::fflush(stdout);
  return {};
}

std::string HttpPost(const UrlComponents& url, const std::string& form) {
  const char* scheme = url.nScheme == kSchemeHttps ? "https" : url.nScheme == kSchemeHttp ? "http" : nullptr;
  if (scheme == nullptr) return "-1";
  const auto address = platform::JoinUrl(scheme, url.strHost, url.nPort, url.strPath);
  if (!address) return "-1";

  platform::HttpPostRequest request;
  request.url = *address;
  request.body = form;
  request.userAgent = "HttpPost by";
  request.headers = {"Content-type: application/x-www-form-urlencoded"};
  request.timeouts = HttpPostTimeouts();
  request.maxBodyBytes = kMaxReplyBytes;
  platform::HttpResult result = platform::HttpPostForm(request);
  // A body cut short is no reply: what arrived is dropped.
  if (!result.ok || result.body == "-1") throw MyRunTimeError(1);
  return std::move(result.body);
}

std::string AppServerScheme() {
  // The mutex is taken only after call_once, because StoreScheme locks it too and one thread
  // cannot lock a std::mutex twice.
  std::call_once(g_schemeOnce,
                 [] { StoreScheme(SchemeFromSettings(platform::OperatorSettings::LoadFromApplicationFolder())); });
  std::lock_guard lock(g_mutex);
  return g_scheme;
}

void LoadAppServerScheme(const platform::OperatorSettings& operatorSettings) {
  // Uses up the flag, so a later AppServerScheme does not replace this value with the one from the
  // application folder.
  std::call_once(g_schemeOnce, [] {});
  StoreScheme(SchemeFromSettings(operatorSettings));
}

platform::HttpTimeouts HttpPostTimeouts() {
  std::lock_guard lock(g_mutex);
  return g_timeouts;
}

void SetHttpPostTimeouts(const platform::HttpTimeouts& timeouts) {
  std::lock_guard lock(g_mutex);
  g_timeouts = timeouts;
}
