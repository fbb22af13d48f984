/*
 * Runs one HTTP transfer through libcurl's multi interface, entirely on the thread that calls in.
 * Open configures an Exchange, hands its easy handle to the multi handle and pumps until the final
 * response's head is known; Read then pumps only when no unread byte is left. During multi_perform
 * curl calls back into OnHeaderLine and OnBodyPiece, which record the head and fill the buffer
 * that Read empties. Exchange holds all of this shared state without a lock, so calls on one
 * stream must not overlap.
 */
#include "platform/http/UrlStream.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "platform/http/CurlLibrary.h"
#include "platform/http/Url.h"

namespace platform {
namespace {

// How long one wait for the socket lasts, so a cancel is seen soon.
constexpr int kPollMs = 100;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // The size test comes first because a string_view need not end in a zero byte, so the comparison
  // must stay within the text.
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

// Holds the curl handles and the progress of one transfer. Curl keeps raw pointers to this object
// and to errorText, so it must stay at one address until the easy handle is cleaned up; it lives
// on the heap, and moving the unique_ptr does not move it.
struct UrlStream::Exchange {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  bool attached = false;
  bool following = false;
  const std::atomic<bool>* cancel = nullptr;
  std::uint64_t maxBodyBytes = 0;

  // The head of the response being received.
  bool locationSeen = false;
  bool headDone = false;
  long status = 0;
  std::optional<std::uint64_t> contentLength;

  std::string buffer;  // body bytes not yet read
  std::size_t readPos = 0;
  std::uint64_t received = 0;
  bool overflow = false;
  bool cancelled = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  char errorText[CURL_ERROR_SIZE] = {};

  // The order matters: the easy handle leaves the multi handle before either is cleaned up, and
  // the header list goes last because curl uses it without copying it. Null checks let a
  // half-built Exchange be destroyed too.
  ~Exchange() {
    if (attached) Curl()->multi_remove_handle(multi, easy);
    if (easy != nullptr) Curl()->easy_cleanup(easy);
    if (multi != nullptr) Curl()->multi_cleanup(multi);
    if (headers != nullptr) Curl()->slist_free_all(headers);
  }

  // Fixes the status and length that Open's caller will see, and makes Open's pump stop.
  void TakeHead() {
    headDone = true;
    Curl()->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    // Curl reports -1 for an unknown length; contentLength then stays empty, which differs from an
    // announced length of 0.
    if (Curl()->easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      contentLength = static_cast<std::uint64_t>(length);
    }
  }

  // Curl hands over one header line at a time, for every response of the exchange. For a followed
  // 302 with a Location and then a 200, the first blank line is passed over and the second one
  // takes the head.
  static size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    const std::string_view line(data, bytes);
    // A status line starts a new response, so a Location seen in an earlier one must not count for
    // it.
    if (StartsWithNoCase(line, "HTTP/")) {
      self->locationSeen = false;
    } else if (StartsWithNoCase(line, "location:")) {
      self->locationSeen = true;
    } else if (line == "\r\n" || line == "\n") {
      long status = 0;
      Curl()->easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &status);
      // A 1xx answer such as 100 is followed by another response on the same request, so its blank
      // line does not end the wait.
      const bool interim = status >= 100 && status < 200;
      // curl goes on to the address a followed redirect names.
      const bool redirect = self->following && status >= 300 && status < 400 && self->locationSeen;
      if (!interim && !redirect) self->TakeHead();
    }
    return bytes;
  }

  static size_t OnBodyPiece(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    if (!self->headDone) self->TakeHead();
    self->received += bytes;
    // A body of exactly the limit passes. With a limit of 100 and 90 bytes received, a piece of 20
    // makes 110 and stops the transfer.
    if (self->maxBodyBytes != 0 && self->received > self->maxBodyBytes) {
      self->overflow = true;
      return 0;  // makes curl stop with a write error
    }
    // Space is reclaimed only once everything was read, so readPos never points past the buffer
    // and unread bytes are never moved.
    if (self->readPos == self->buffer.size()) {
      self->buffer.clear();
      self->readPos = 0;
    }
    self->buffer.append(data, bytes);
    return bytes;
  }

  // Runs the transfer until `ready()` holds, it ends or a cancel comes.
  void Pump(const std::function<bool()>& ready) {
    while (!done && !ready()) {
      // Checked before each round of work; with the poll below bounded by kPollMs, a cancel is
      // noticed at the next round even on a silent connection.
      if (cancel != nullptr && cancel->load()) {
        cancelled = true;
        return;
      }
      int running = 0;
      if (Curl()->multi_perform(multi, &running) != CURLM_OK) {
        // Ending with an error code matters here: done with CURLE_OK would look to Read like a
        // clean end of the body.
        done = true;
        result = CURLE_FAILED_INIT;
        return;
      }
      int left = 0;
      while (CURLMsg* message = Curl()->multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) {
          done = true;
          result = message->data.result;
        }
      }
      // Looks again before polling, so that bytes or a result just delivered are not held back by
      // a wait on the socket.
      if (done || ready()) return;
      Curl()->multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
  }

  bool Unread() const { return readPos < buffer.size(); }

  // Our own reasons go first: a body over the limit also ends in a curl write error, which would
  // hide the real cause. Empty means nothing has failed.
  std::string Why() const {
    if (cancelled) return "cancelled";
    if (overflow) return "body over the limit";
    if (result == CURLE_OK) return {};
    return std::string(Curl()->easy_strerror(result)) + (errorText[0] ? std::string(": ") + errorText : "");
  }
};

UrlStream::UrlStream(std::unique_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}

// Defined here, where Exchange is complete, because unique_ptr needs the full type to delete it.
UrlStream::~UrlStream() = default;

std::unique_ptr<UrlStream> UrlStream::Open(const UrlStreamRequest& request, std::string* error) {
  auto fail = [error](std::string why) {
    if (error != nullptr) *error = std::move(why);
    return nullptr;
  };
  if (Curl() == nullptr) return fail("libcurl cannot be loaded");
  const CurlLibrary& curl = *Curl();
  const auto parts = SplitUrl(request.url);
  if (!parts) return fail("not an http or https address");

  auto x = std::make_unique<Exchange>();
  x->multi = curl.multi_init();
  x->easy = curl.easy_init();
  if (x->multi == nullptr || x->easy == nullptr) return fail("curl could not be initialised");
  for (const std::string& line : request.headers) {
    // On failure slist_append leaves the old list as it was, so x->headers keeps it until the
    // destructor frees it.
    curl_slist* extended = curl.slist_append(x->headers, line.c_str());
    if (extended == nullptr) return fail("out of memory");
    x->headers = extended;
  }
  x->cancel = request.cancel;
  x->maxBodyBytes = request.maxBodyBytes;
  x->following = request.maxRedirects > 0;

  CURL* h = x->easy;
  curl.easy_setopt(h, CURLOPT_ERRORBUFFER, x->errorText);
  // Keeps curl from using signals for time-outs, which would affect the whole process and its
  // other threads.
  curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect may not leave the scheme: no downgrade from https, no surprise.
  curl.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, parts->scheme.c_str());
  curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, x->following ? 1L : 0L);
  // Curl takes -1 as no limit on redirects, so negative values are raised to 0.
  curl.easy_setopt(h, CURLOPT_MAXREDIRS, std::max(0L, request.maxRedirects));
  curl.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl.easy_setopt(h, CURLOPT_URL, request.url.c_str());
  if (x->headers != nullptr) curl.easy_setopt(h, CURLOPT_HTTPHEADER, x->headers);
  if (!request.userAgent.empty()) curl.easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max<long long>(1, request.timeouts.connect.count())));
  // Curl treats 0 in either low-speed option as switching the check off, so both are kept at 1 or
  // more.
  curl.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, request.timeouts.lowSpeedBytes));
  curl.easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(std::max<long long>(1, request.timeouts.lowSpeedTime.count())));
  curl.easy_setopt(h, CURLOPT_HEADERFUNCTION, &Exchange::OnHeaderLine);
  curl.easy_setopt(h, CURLOPT_HEADERDATA, x.get());
  curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, &Exchange::OnBodyPiece);
  curl.easy_setopt(h, CURLOPT_WRITEDATA, x.get());
  if (curl.multi_add_handle(x->multi, h) != CURLM_OK) return fail("curl could not start the transfer");
  // Set only after the add succeeded, so the destructor removes just what was added.
  x->attached = true;

  Exchange* raw = x.get();
  raw->Pump([raw] { return raw->headDone; });
  // A response that ended without a head we saw (no header block) still
  // has one.
  if (!raw->headDone && raw->done && raw->result == CURLE_OK) raw->TakeHead();
  // A transfer that breaks after its head still opens; the failure then shows in Read.
  if (raw->cancelled || !raw->headDone) return fail(raw->Why().empty() ? "no response" : raw->Why());
  return std::unique_ptr<UrlStream>(new UrlStream(std::move(x)));
}

long UrlStream::Status() const { return exchange_->status; }

std::optional<std::uint64_t> UrlStream::ContentLength() const { return exchange_->contentLength; }

long UrlStream::Read(char* buffer, std::size_t size) {
  Exchange& x = *exchange_;
  if (size == 0) return 0;
  // A cancelled or overflowed stream is not pumped again, which keeps its failure final.
  if (!x.cancelled && !x.overflow) x.Pump([&x] { return x.Unread(); });
  if (x.cancelled || x.overflow) return -1;
  if (x.Unread()) {
    // With 10 bytes buffered, a read of 4 returns 4 and moves readPos to 4; a following read of
    // 100 returns the remaining 6 without waiting for more.
    const std::size_t n = std::min(size, x.buffer.size() - x.readPos);
    std::memcpy(buffer, x.buffer.data() + x.readPos, n);
    x.readPos += n;
    return static_cast<long>(n);
  }
  // Reached only with the buffer empty, so bytes that came before a broken connection are
  // delivered ahead of the -1.
  return x.done && x.result == CURLE_OK ? 0 : -1;
}

std::string UrlStream::Error() const { return exchange_->Why(); }

}  // namespace platform
