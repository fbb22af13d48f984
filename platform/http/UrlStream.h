#pragma once
// A GET whose body is read piece by piece by the caller, as a file is read:
// opening returns once the final response's head is in, each read pulls the
// transfer on until bytes arrive. One exchange per object, one thread at a
// time; nothing runs between calls.
//
// Time-outs are always set, TLS peers are always verified, redirects are
// followed only to addresses of the same scheme and only so many times.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/HttpClient.h"

namespace platform {

struct UrlStreamRequest {
  // A whole http or https address; other schemes are refused without traffic.
  std::string url;
  std::string userAgent;
  // Extra request lines ("Name: value"), sent as given.
  std::vector<std::string> headers;
  HttpTimeouts timeouts;
  // Redirects followed (0: a 3xx answer is the final one).
  long maxRedirects = 5;
  // A body longer than this makes the read that passes it fail; 0: no limit.
  std::uint64_t maxBodyBytes = 0;
  // When it turns true, the open or read under way fails within about 100 ms.
  // Must outlive the stream.
  const std::atomic<bool>* cancel = nullptr;
};

class UrlStream {
 public:
  // Sends the request and waits for the final response's head. Returns null
  // when no head arrived: no connection, a time-out, a refused redirect, a
  // cancel. `error` (when given) then says why, for logs.
  static std::unique_ptr<UrlStream> Open(const UrlStreamRequest& request, std::string* error = nullptr);
  // Ends the exchange; the rest of the body is not read.
  ~UrlStream();
  UrlStream(const UrlStream&) = delete;
  UrlStream& operator=(const UrlStream&) = delete;

  // The final response's status code.
  long Status() const;
  // Its announced Content-Length, when it has one.
  std::optional<std::uint64_t> ContentLength() const;

  // Copies up to `size` bytes of the body into `buffer`: the count (> 0), 0
  // at the body's clean end, -1 when the transfer failed (cut short, stalled
  // past the time-outs, over the limit, cancelled). After 0 or -1 every
  // further read gives the same.
  long Read(char* buffer, std::size_t size);
  // Why the last read failed, for logs.
  std::string Error() const;

 private:
  struct Exchange;
  explicit UrlStream(std::unique_ptr<Exchange> exchange);
  std::unique_ptr<Exchange> exchange_;
};

}  // namespace platform
