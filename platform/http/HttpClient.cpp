/*
 * Sends one form POST through a libcurl easy handle of its own and collects the reply in memory.
 * HttpPostForm builds the header list, sets the options and runs the transfer, during which curl
 * calls AppendBody for each piece of the reply. The sink links that callback to the result and
 * records whether the size limit ended the transfer.
 */
#include "platform/http/HttpClient.h"

#include "platform/http/CurlLibrary.h"

#include <algorithm>
#include <memory>

namespace platform {
namespace {

// `body` points into the result under construction, so what arrived before a failure stays there.
struct BodySink {
  std::string* body;
  std::size_t limit;
  bool overflow = false;
};

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t bytes = size * count;
  // A piece that would cross the limit is dropped whole: with a limit of 10 and 8 bytes stored, 3
  // more are refused and the body stays at 8. Exactly 10 bytes pass.
  if (sink->limit != 0 && sink->body->size() + bytes > sink->limit) {
    sink->overflow = true;
    return 0;  // makes curl stop with a write error
  }
  sink->body->append(data, bytes);
  return bytes;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { Curl()->slist_free_all(list); }
};

}  // namespace

HttpResult HttpPostForm(const HttpPostRequest& request) {
  HttpResult result;
  const CurlEasy curl = NewCurlEasy(result.curlCode, result.error);
  if (!curl) return result;
  const CurlLibrary* api = Curl();

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  auto addHeader = [&headers, api](const std::string& line) {
    curl_slist* extended = api->slist_append(headers.get(), line.c_str());
    if (extended) {
      // The extended list normally has the same head as the old one. Ownership is given up first,
      // because reset() would otherwise free the list it is about to hold. When appending fails,
      // the old list stays owned and is freed on return.
      static_cast<void>(headers.release());
      headers.reset(extended);
    }
    return extended != nullptr;
  };
  bool headersOk = true;
  for (const std::string& line : request.headers) headersOk = headersOk && addHeader(line);
  // curl would otherwise wait for "100 Continue" before sending a large body.
  headersOk = headersOk && addHeader("Expect:");
  if (!headersOk) {
    result.curlCode = CURLE_OUT_OF_MEMORY;
    result.error = "curl_slist_append failed";
    return result;
  }

  // curl writes here during the transfer, so the buffer must live until easy_perform has returned.
  char errorText[CURL_ERROR_SIZE] = {};
  BodySink sink{&result.body, request.maxBodyBytes};
  CURL* h = curl.get();
  api->easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  api->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  api->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  api->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  api->easy_setopt(h, CURLOPT_URL, request.url.c_str());
  api->easy_setopt(h, CURLOPT_POST, 1L);
  // curl keeps only the pointer and does not copy the body; the explicit size lets it contain zero
  // bytes.
  api->easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  api->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  api->easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (!request.userAgent.empty()) api->easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str());
  // The lower bound of 1 matters here and below: a 0 would select curl's default connect time-out
  // or switch off the low-speed check.
  api->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<long long>(1, request.timeouts.connect.count())));
  api->easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, request.timeouts.lowSpeedBytes));
  api->easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<long long>(1, request.timeouts.lowSpeedTime.count())));
  api->easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendBody);
  api->easy_setopt(h, CURLOPT_WRITEDATA, &sink);

  const CURLcode code = api->easy_perform(h);
  // Read even after a failure, since a status line may have arrived before the transfer broke;
  // otherwise it stays 0.
  api->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  result.curlCode = static_cast<int>(code);
  result.ok = code == CURLE_OK;
  if (!result.ok) {
    // An overflow reaches curl as a plain write error, so the flag supplies the real reason;
    // `curlCode` keeps curl's own code.
    result.error = sink.overflow ? std::string("reply body over the limit")
                                 : std::string(api->easy_strerror(code)) + (errorText[0] ? std::string(": ") + errorText : "");
  }
  return result;
}

}  // namespace platform
