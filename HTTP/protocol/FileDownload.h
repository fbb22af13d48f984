#pragma once
// Downloading a file over plain HTTP, as the client fetches a fresh launcher.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/HttpFetch.h"

// The largest file announced by HEAD that is downloaded.
inline constexpr std::uint64_t kMaxDownloadBytes = 5242880;
// Tries of each request.
inline constexpr int kDownloadSends = 5;

// Downloads an http address (an https one is refused without traffic) into
// `path`: HEAD first, refused when it announces more than kMaxDownloadBytes,
// then GET. Each is sent up to kDownloadSends times until answered with
// status 200. The body goes to a temporary file beside `path` that replaces
// it only when the whole body arrived; on any failure `path` is untouched.
// Returns true when the file was replaced. Never throws; any thread may call.
bool DownloadUrlToFile(const std::string& url, const std::string& path);

// Sends `request` up to kDownloadSends times, with no pause, until it is
// answered with status 200; `onOk` and `onBody` then get that answer's head
// and body (as HttpFetch passes them). Returns that exchange, or nullopt when
// no send was answered with 200.
std::optional<platform::HttpFetchResult> SendHttpRequest(
    const platform::HttpFetchRequest& request, const std::function<bool(const platform::HttpResponseHead&)>& onOk,
    const std::function<bool(std::string_view)>& onBody);

// The time-outs of the download (default: connect 60 s; give up after 30 s
// without a byte). For tests that need a stall to end quickly.
platform::HttpTimeouts DownloadTimeouts();
void SetDownloadTimeouts(const platform::HttpTimeouts& timeouts);
