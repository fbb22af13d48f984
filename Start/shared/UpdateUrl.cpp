#include "Start/shared/UpdateUrl.h"

#include "platform/fs/ReplacingFile.h"
#include "platform/http/CurlLibrary.h"
#include "platform/http/UrlStream.h"

namespace {

constexpr std::size_t kBlockBytes = 4096;

struct UrlDeleter {
  void operator()(CURLU* url) const { platform::Curl()->url_cleanup(url); }
};

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Percent-encodes what a browser would before sending the address.
std::string EscapeUnsafeBytes(const std::string& url) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto byte = static_cast<unsigned char>(url[i]);
    const bool escape = byte <= 0x20 || byte >= 0x7F ||
                        (byte == '%' && !(i + 2 < url.size() && IsHex(url[i + 1]) && IsHex(url[i + 2])));
    if (escape) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> CanonicalUpdateUrl(const std::string& url) {
  const platform::CurlLibrary* curl = platform::Curl();
  if (curl == nullptr) return std::nullopt;
  std::unique_ptr<CURLU, UrlDeleter> handle(curl->url());
  if (!handle) return std::nullopt;
  const std::string escaped = EscapeUnsafeBytes(url);
  if (curl->url_set(handle.get(), CURLUPART_URL, escaped.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* scheme = nullptr;
  char* canonical = nullptr;
  std::optional<std::string> result;
  if (curl->url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl->url_get(handle.get(), CURLUPART_URL, &canonical, 0) == CURLUE_OK) {
    const std::string name(scheme);
    const std::string text(canonical);
    if ((name == "http" || name == "https") && text.size() < kMaxUpdateUrl) result = text;
  }
  curl->free(scheme);
  curl->free(canonical);
  return result;
}

std::unique_ptr<UpdateRequest> OpenUpdateUrl(const UpdateSession& session, std::string& url) {
  const auto canonical = CanonicalUpdateUrl(url);
  if (!canonical) return nullptr;
  url = *canonical;
  platform::UrlStreamRequest request;
  request.url = url;
  request.userAgent = session.agent;
  // Never an answer from a cache on the way.
  request.headers = {"Cache-Control: no-cache", "Pragma: no-cache"};
  request.timeouts = session.timeouts;
  request.maxBodyBytes = session.maxBodyBytes;
  request.cancel = session.cancel;
  auto stream = platform::UrlStream::Open(request);
  if (!stream || stream->Status() < 200 || stream->Status() > 299) return nullptr;
  return stream;
}

bool SaveUrlToFile(UpdateRequest& request, const std::filesystem::path& path) {
  platform::ReplacingFile file(path, 0600);
  if (!file.Open()) return false;
  char block[kBlockBytes];
  for (;;) {
    const long got = request.Read(block, sizeof block);
    if (got < 0) return false;
    if (got == 0) return file.Commit();
    if (!file.Write(std::string_view(block, static_cast<std::size_t>(got)))) return false;
  }
}
