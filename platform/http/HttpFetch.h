#pragma once
// HEAD and GET requests over libcurl, the body handed over piece by piece as
// it arrives, so a download never has to sit in memory. One exchange per
// call, its own handle; any thread may call at any time.
//
// Time-outs are always set and TLS peers are always verified. Redirects are
// not followed: a 3xx answer is a status like any other.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/HttpClient.h"

namespace platform {

struct HttpFetchRequest {
  // A whole address; schemes other than those in `protocols` are refused
  // without any traffic.
  std::string url;
  // libcurl's protocol list: "http" or "http,https".
  std::string protocols = "http,https";
  bool headOnly = false;  // HEAD instead of GET
  std::string userAgent;
  HttpTimeouts timeouts;
  // The largest piece handed to the body callback (libcurl's read buffer);
  // 0 keeps libcurl's default.
  std::size_t readBufferBytes = 0;
  // A PEM file of the certificate authorities trusted for https in place of
  // the system's; "" keeps the system's. Peers are verified either way.
  std::string caFile;
  // When set, another thread may end the exchange by setting the flag: it
  // stops within about a second, connecting included, and the result counts
  // as stopped by the caller.
  const std::atomic<bool>* cancel = nullptr;
};

// The status line and headers of a response.
struct HttpResponseHead {
  long status = 0;
  // The announced Content-Length; nullopt when the response has none.
  std::optional<std::uint64_t> contentLength;
};

struct HttpFetchResult {
  // Status and headers arrived.
  bool answered = false;
  // The whole response arrived (the announced length included) and no
  // callback stopped it.
  bool complete = false;
  // A callback returned false.
  bool stoppedByCaller = false;
  HttpResponseHead head;
  // When !complete: the libcurl code and its message, for logs.
  int curlCode = 0;
  std::string error;
};

// Runs one request. `onHead` is called once, when the headers are in and
// before any body byte; `onBody` is called with each piece of the body in
// order. Either may return false to end the exchange at once (the result is
// then not complete). Both may be empty. Callbacks run on the calling thread.
HttpFetchResult HttpFetch(const HttpFetchRequest& request,
                          const std::function<bool(const HttpResponseHead&)>& onHead,
                          const std::function<bool(std::string_view)>& onBody);

}  // namespace platform
