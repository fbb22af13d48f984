#pragma once
// Splitting and joining http and https addresses, with libcurl's URL parser.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct UrlParts {
  std::string scheme;  // "http" or "https", lower case
  std::string host;
  std::uint16_t port = 0;  // the scheme's default when the address names none
  std::string path;        // %XX escapes decoded; "/" when the address has none
  std::string query;       // without the "?", escapes kept
};

// Splits a whole address. Returns nullopt for anything that is not a valid
// http or https address (other schemes, bad port, no host, bytes that do not
// decode).
std::optional<UrlParts> SplitUrl(const std::string& url);

// Joins scheme, host, port and a decoded path into an address, escaping the
// path's bytes as needed. Returns nullopt when the parts do not make one.
std::optional<std::string> JoinUrl(const std::string& scheme, const std::string& host, std::uint16_t port,
                                   const std::string& path);

}  // namespace platform
