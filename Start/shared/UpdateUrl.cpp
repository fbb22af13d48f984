/*
 * Opens an address on the update server and streams the answer into a file. CanonicalUpdateUrl
 * first escapes the address and lets libcurl's URL parser rewrite it until the form is stable.
 * OpenUpdateUrl writes that form back into the caller's text, sends the request and hands over the
 * stream only for a 2xx status. SaveUrlToFile then reads the stream to its end before the target
 * file is replaced.
 */
#include "Start/shared/UpdateUrl.h"

#include <algorithm>

#include "platform/fs/ReplacingFile.h"
#include "platform/http/CurlLibrary.h"
#include "platform/http/UrlStream.h"

namespace {

constexpr std::size_t kBlockBytes = 4096;
// A form that still changes after this many parses is refused.
constexpr int kMaxParseRounds = 4;

struct UrlDeleter {
  // A handle is only made after CanonicalUpdateUrl has found the library present, so Curl() is not
  // tested for null again.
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
    // A "%" stays only when two hex digits follow: "%20" is kept, while "%2" at the end of the
    // address becomes "%252".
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

// The parser's form of an escaped http or https address whose host is
// printable ASCII; nullopt for anything else.
std::optional<std::string> ParsedForm(const platform::CurlLibrary& curl, const std::string& escaped) {
  std::unique_ptr<CURLU, UrlDeleter> handle(curl.url());
  if (!handle || curl.url_set(handle.get(), CURLUPART_URL, escaped.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // These start as null because the frees below run whichever of the gets failed.
  char* scheme = nullptr;
  char* host = nullptr;
  char* form = nullptr;
  std::optional<std::string> result;
  if (curl.url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl.url_get(handle.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl.url_get(handle.get(), CURLUPART_URL, &form, 0) == CURLUE_OK) {
    const std::string name(scheme);
    const std::string hostName(host);
    const bool printable = !hostName.empty() && std::all_of(hostName.begin(), hostName.end(), [](char c) {
      return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    // The form is copied into a std::string here, before the parser's buffer is freed.
    if ((name == "http" || name == "https") && printable) result = std::string(form);
  }
  curl.free(scheme);
  curl.free(host);
  curl.free(form);
  return result;
}

}  // namespace

std::optional<std::string> CanonicalUpdateUrl(const std::string& url) {
  const platform::CurlLibrary* curl = platform::Curl();
  if (curl == nullptr) return std::nullopt;
  // The parser decodes a host's escapes and reads what it wrote anew ("%37"
  // becomes "7", which is 0.0.0.7): parse its own form until it stays.
  std::optional<std::string> form = ParsedForm(*curl, EscapeUnsafeBytes(url));
  for (int round = 0; form && round < kMaxParseRounds; ++round) {
    std::optional<std::string> again = ParsedForm(*curl, EscapeUnsafeBytes(*form));
    // Stable means that two successive forms are equal. A failed parse gives nullopt, which
    // differs from `form`, then ends the loop through its condition and reaches the last return.
    if (again == form) return form->size() < kMaxUpdateUrl ? form : std::nullopt;
    form = std::move(again);
  }
  return std::nullopt;
}

std::unique_ptr<UpdateRequest> OpenUpdateUrl(const UpdateSession& session, std::string& url) {
  const auto canonical = CanonicalUpdateUrl(url);
  if (!canonical) return nullptr;
  // From here on the caller's text holds the address really requested, even when the request
  // itself fails.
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
    // Leaving without Commit is what keeps the old file at `path`. Only a read of zero, the end of
    // the body, commits, so an empty body gives an empty file.
    if (got < 0) return false;
    if (got == 0) return file.Commit();
    if (!file.Write(std::string_view(block, static_cast<std::size_t>(got)))) return false;
  }
}
