/*
 * Fetches one file in two exchanges: a HEAD that can rule the file out by size, and a GET whose
 * body is streamed into a ReplacingFile. Both go through SendHttpRequest. The only shared state is
 * the time-outs, guarded by g_mutex and copied once per download, so a change made meanwhile
 * applies to the next download.
 */
#include "protocol/FileDownload.h"

#include <mutex>

#include "platform/fs/ReplacingFile.h"
#include "platform/http/Url.h"

namespace {

constexpr const char* kUserAgent = "MyAppByRaskoB";
constexpr std::size_t kReadBufferBytes = 10240;
constexpr std::size_t kMaxHostChars = 255;
constexpr std::size_t kMaxPathChars = 2083;

std::mutex g_mutex;
platform::HttpTimeouts g_timeouts;

}  // namespace

platform::HttpTimeouts DownloadTimeouts() {
  std::lock_guard lock(g_mutex);
  return g_timeouts;
}

void SetDownloadTimeouts(const platform::HttpTimeouts& timeouts) {
  std::lock_guard lock(g_mutex);
  g_timeouts = timeouts;
}

std::optional<platform::HttpFetchResult> SendHttpRequest(
    const platform::HttpFetchRequest& request, const std::function<bool(const platform::HttpResponseHead&)>& onOk,
    const std::function<bool(std::string_view)>& onBody) {
  for (int send = 0; send < kDownloadSends; ++send) {
    bool ok = false;
    platform::HttpFetchResult result = platform::HttpFetch(
        request,
        [&](const platform::HttpResponseHead& head) {
          if (head.status != 200) return false;
          // Set before onOk runs: a 200 whose head is turned down or whose body breaks off ends
          // the tries. Sending again would hand onBody the first bytes a second time.
          ok = true;
          return !onOk || onOk(head);
        },
        onBody);
    if (ok) return result;
  }
  return std::nullopt;
}

bool DownloadUrlToFile(const std::string& url, const std::string& path) {
  if (url.empty() || path.empty()) return false;
  const auto parts = platform::SplitUrl(url);
  // The joining "?" counts too: a path of 2000 characters with a query of 83 makes 2084 and is
  // refused.
  if (!parts || parts->scheme != "http" || parts->host.size() > kMaxHostChars ||
      parts->path.size() + (parts->query.empty() ? 0 : parts->query.size() + 1) > kMaxPathChars) {
    return false;
  }

  platform::HttpFetchRequest request;
  request.url = url;
  request.protocols = "http";
  request.userAgent = kUserAgent;
  request.timeouts = DownloadTimeouts();
  request.readBufferBytes = kReadBufferBytes;

  request.headOnly = true;
  std::optional<std::uint64_t> announced;
  const auto head = SendHttpRequest(
      request, [&](const platform::HttpResponseHead& answer) {
        announced = answer.contentLength;
        return true;
      },
      {});
  if (!head) return false;
  // The limit comes from HEAD only: a HEAD answer without a length is downloaded whatever its size.
  if (announced && *announced > kMaxDownloadBytes) return false;

  request.headOnly = false;
  platform::ReplacingFile file(path);
  const auto body = SendHttpRequest(
      request, [&](const platform::HttpResponseHead&) { return file.Open(); },
      [&](std::string_view piece) { return file.Write(piece); });
  // A 200 alone is not enough, since the body may have stopped early; returning before Commit
  // keeps the old file.
  if (!body || !body->complete) return false;
  return file.Commit();
}
