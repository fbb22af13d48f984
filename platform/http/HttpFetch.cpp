#include "platform/http/HttpFetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace platform {
namespace {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct Exchange {
  CURL* curl = nullptr;
  const std::function<bool(const HttpResponseHead&)>* onHead = nullptr;
  const std::function<bool(std::string_view)>* onBody = nullptr;
  HttpFetchResult* result = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  bool headDelivered = false;

  HttpResponseHead ReadHead() const {
    HttpResponseHead head;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      head.contentLength = static_cast<std::uint64_t>(length);
    }
    return head;
  }

  // False when the caller ends the exchange.
  bool DeliverHead() {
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
  if (line != "\r\n" && line != "\n") return bytes;
  long status = 0;
  curl_easy_getinfo(exchange->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return bytes;  // an interim response; the real one follows
  return exchange->DeliverHead() ? bytes : 0;
}

size_t OnBodyPiece(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t bytes = size * count;
  if (!exchange->DeliverHead()) return 0;
  if (*exchange->onBody && !(*exchange->onBody)(std::string_view(data, bytes))) {
    exchange->result->stoppedByCaller = true;
    return 0;  // makes curl stop with a write error
  }
  return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* exchange = static_cast<Exchange*>(user);
  if (!exchange->cancel->load(std::memory_order_acquire)) return 0;
  exchange->result->stoppedByCaller = true;
  return 1;  // makes curl stop with CURLE_ABORTED_BY_CALLBACK
}

}  // namespace

HttpFetchResult HttpFetch(const HttpFetchRequest& request,
                          const std::function<bool(const HttpResponseHead&)>& onHead,
                          const std::function<bool(std::string_view)>& onBody) {
  InitCurlOnce();
  HttpFetchResult result;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    result.curlCode = CURLE_FAILED_INIT;
    result.error = "curl_easy_init failed";
    return result;
  }
  Exchange exchange{curl.get(), &onHead, &onBody, &result, request.cancel};

  char errorText[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, request.protocols.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, request.caFile.c_str());
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  if (request.headOnly) curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (!request.userAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str());
  if (request.readBufferBytes != 0) {
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(std::max<std::size_t>(1024, request.readBufferBytes)));
  }
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max<long long>(1, request.timeouts.connect.count())));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, request.timeouts.lowSpeedBytes));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(std::max<long long>(1, request.timeouts.lowSpeedTime.count())));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBodyPiece);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
  if (request.cancel != nullptr) {
    if (request.cancel->load(std::memory_order_acquire)) {
      result.stoppedByCaller = true;
      return result;
    }
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }

  const CURLcode code = curl_easy_perform(h);
  result.curlCode = static_cast<int>(code);
  // A response without a header block (or one whose end curl did not show
  // us) still has its head delivered once.
  if (code == CURLE_OK && !exchange.DeliverHead()) return result;
  result.complete = code == CURLE_OK && !result.stoppedByCaller;
  if (!result.complete && !result.stoppedByCaller) {
    result.error = std::string(curl_easy_strerror(code)) + (errorText[0] ? std::string(": ") + errorText : "");
  }
  return result;
}

}  // namespace platform
