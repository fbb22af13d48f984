#pragma once
// A small HTTP client over libcurl: one request per call, its own handle,
// nothing kept between calls, so any thread may call at any time.
//
// Time-outs are always set (curl's defaults wait forever) and TLS peers are
// always verified. Redirects are not followed.
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct HttpTimeouts {
  // Connecting, name resolution included.
  std::chrono::milliseconds connect{60000};
  // The exchange is given up when fewer than `lowSpeedBytes` bytes a second
  // flow for `lowSpeedTime` (whole seconds, at least 1).
  std::chrono::seconds lowSpeedTime{30};
  long lowSpeedBytes = 1;
};

struct HttpPostRequest {
  // A whole http or https address; other schemes are refused.
  std::string url;
  std::string body;
  std::string userAgent;
  // Extra request lines ("Name: value"), sent as given.
  std::vector<std::string> headers;
  HttpTimeouts timeouts;
  // A reply body longer than this is a transport failure; 0 means no limit.
  std::size_t maxBodyBytes = 0;
};

struct HttpResult {
  // True when a whole response arrived, whatever its status code.
  bool ok = false;
  long status = 0;
  std::string body;
  // When !ok: the libcurl code and its message, for logs.
  int curlCode = 0;
  std::string error;
};

// Sends `request.body` as a POST. A connection that breaks before the
// announced length arrived, a stall past the time-outs and an oversized body
// all give ok == false; the body then holds what arrived.
HttpResult HttpPostForm(const HttpPostRequest& request);

}  // namespace platform
