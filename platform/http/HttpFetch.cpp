/*
 * Runs one HEAD or GET and passes the response to the caller's callbacks as it arrives. All curl
 * callbacks share one Exchange on the stack of HttpFetch, which points to the caller's functions,
 * the cancel flag and the result. The head is delivered from whichever comes first: the blank line
 * ending the headers, a body piece, or the successful end of the transfer. A callback that returns
 * false or a raised flag marks the result as stopped by the caller, which keeps it from counting
 * as complete.
 */
#include "platform/http/HttpFetch.h"

#include "platform/http/CurlLibrary.h"

#include <algorithm>
#include <memory>

namespace platform {
namespace {


// Nothing here is owned; the objects pointed to must outlive easy_perform. `onHead` and `onBody`
// point to functions that may themselves be empty, so the code tests the function and not the
// pointer.
struct Exchange {
  CURL* curl = nullptr;
  const std::function<bool(const HttpResponseHead&)>* onHead = nullptr;
  const std::function<bool(std::string_view)>* onBody = nullptr;
  HttpFetchResult* result = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  bool headDelivered = false;

  HttpResponseHead ReadHead() const {
    HttpResponseHead head;
    Curl()->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
    curl_off_t length = -1;
    // curl reports -1 for an unknown length, which leaves `contentLength` empty. An announced
    // length of 0 is kept as 0, so the two cases stay distinct.
    if (Curl()->easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      head.contentLength = static_cast<std::uint64_t>(length);
    }
    return head;
  }

  // False when the caller ends the exchange.
  bool DeliverHead() {
    // Several places call this, and the flag makes the later calls harmless. It is set before the
    // caller's function runs, so that function sees the head once even if it ends the exchange.
    if (headDelivered) return true;
    headDelivered = true;
    result->answered = true;
    result->head = ReadHead();
    if (*onHead && !(*onHead)(result->head)) {
      result->stoppedByCaller = true;
      return false;
    }
    return true;
  }
};

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t bytes = size * count;
  const std::string_view line(data, bytes);
  // curl passes header lines one at a time with their line ends, so a bare line end marks the end
  // of a header block.
  if (line != "\r\n" && line != "\n") return bytes;
  long status = 0;
  Curl()->easy_getinfo(exchange->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return bytes;  // an interim response; the real one follows
  // Returning fewer bytes than were given makes curl abort with a write error.
  return exchange->DeliverHead() ? bytes : 0;
}

size_t OnBodyPiece(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t bytes = size * count;
  // Ensures that the caller has seen the head before any body byte, even if no blank line was
  // noticed.
  if (!exchange->DeliverHead()) return 0;
  if (*exchange->onBody && !(*exchange->onBody)(std::string_view(data, bytes))) {
    exchange->result->stoppedByCaller = true;
    return 0;  // makes curl stop with a write error
  }
  return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* exchange = static_cast<Exchange*>(user);
  // Read without a null check, because this callback is installed only when a cancel flag was
  // given.
  if (!exchange->cancel->load(std::memory_order_acquire)) return 0;
  exchange->result->stoppedByCaller = true;
  return 1;  // makes curl stop with CURLE_ABORTED_BY_CALLBACK
}

}  // namespace

HttpFetchResult HttpFetch(const HttpFetchRequest& request,
                          const std::function<bool(const HttpResponseHead&)>& onHead,
                          const std::function<bool(std::string_view)>& onBody) {
  HttpFetchResult result;
  const CurlEasy curl = NewCurlEasy(result.curlCode, result.error);
  if (!curl) return result;
  const CurlLibrary* api = Curl();
  Exchange exchange{curl.get(), &onHead, &onBody, &result, request.cancel};

  char errorText[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  api->easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  api->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, request.protocols.c_str());
  api->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  api->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  api->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caFile.empty()) api->easy_setopt(h, CURLOPT_CAINFO, request.caFile.c_str());
  api->easy_setopt(h, CURLOPT_URL, request.url.c_str());
  if (request.headOnly) api->easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (!request.userAgent.empty()) api->easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str());
  if (request.readBufferBytes != 0) {
    // Small sizes are raised to 1024 bytes: a request for 100 gives 1024, while 0 does not get
    // here and keeps the default.
    api->easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(std::max<std::size_t>(1024, request.readBufferBytes)));
  }
  api->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max<long long>(1, request.timeouts.connect.count())));
  api->easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, request.timeouts.lowSpeedBytes));
  api->easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(std::max<long long>(1, request.timeouts.lowSpeedTime.count())));
  api->easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
  api->easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
  api->easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBodyPiece);
  api->easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
  if (request.cancel != nullptr) {
    // A flag raised beforehand ends the call without any traffic; `curlCode` then stays 0 and
    // `error` empty.
    if (request.cancel->load(std::memory_order_acquire)) {
      result.stoppedByCaller = true;
      return result;
    }
    api->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    api->easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
    // curl leaves progress callbacks off by default, so without this line OnProgress would not run
    // and the flag would go unnoticed.
    api->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }

  const CURLcode code = api->easy_perform(h);
  result.curlCode = static_cast<int>(code);
  // A response without a header block (or one whose end curl did not show
  // us) still has its head delivered once.
  if (code == CURLE_OK && !exchange.DeliverHead()) return result;
  // The second test covers a stop recorded by a callback, whatever code curl returned.
  result.complete = code == CURLE_OK && !result.stoppedByCaller;
  // A stop by the caller is not described as an error: `error` stays empty, though `curlCode` may
  // hold curl's write or abort code.
  if (!result.complete && !result.stoppedByCaller) {
    result.error = std::string(api->easy_strerror(code)) + (errorText[0] ? std::string(": ") + errorText : "");
  }
  return result;
}

}  // namespace platform
