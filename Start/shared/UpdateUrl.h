#pragma once
// The two download operations that the launcher and the client's update page
// share: opening an address on the update server and saving what it answers
// into a file. Only a success answers: an error page is never taken for a
// file. Any thread; one request per thread at a time.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/http/HttpClient.h"

namespace platform {
class UrlStream;
}

// What every request of one updater shares, in place of the Internet handle
// an updater opens with its agent name.
struct UpdateSession {
  std::string agent;
  // Connect within 60 s; give up after 30 s without a byte.
  platform::HttpTimeouts timeouts;
  // The longest body taken; 0: no limit.
  std::uint64_t maxBodyBytes = 0;
  // Ends an open or a save under way when it turns true; must outlive them.
  const std::atomic<bool>* cancel = nullptr;
};

using UpdateRequest = platform::UrlStream;

// The most characters a canonical address may have.
inline constexpr std::size_t kMaxUpdateUrl = 1024;

// The canonical form of an http or https address: blanks, control bytes and
// bytes from 0x80 up percent-encoded (escapes already there kept), then
// normalised by the URL parser until its form no longer changes, so the
// canonical form of a canonical form is itself. nullopt for other addresses,
// for a host with bytes outside printable ASCII (escaped or not), and for a
// form of kMaxUpdateUrl characters or more.
std::optional<std::string> CanonicalUpdateUrl(const std::string& url);

// Canonicalises `url` (rewritten in place) and opens it, bypassing caches.
// Redirects are followed within the address's scheme. Returns null when the
// address has no canonical form, no answer came, or the final status is not
// 2xx.
std::unique_ptr<UpdateRequest> OpenUpdateUrl(const UpdateSession& session, std::string& url);

// Reads the body in blocks of 4096 bytes into a new file that replaces
// `path` once the whole body arrived (mode 0600). False when a read or a
// write fails; `path` is then as it was.
bool SaveUrlToFile(UpdateRequest& request, const std::filesystem::path& path);
