/*
 * Loads libcurl at run time and hands out its functions as a table of pointers. Curl() passes Bind
 * to the loader, which fills the table and initialises the library. NewCurlEasy builds on that and
 * turns a failed load into a code and a message, so its callers can use Curl() unchecked once they
 * hold a handle.
 */
#include "platform/http/CurlLibrary.h"

#include "platform/process/LibrarySymbol.h"

namespace platform {
namespace {

bool Bind(void* library, CurlLibrary& curl) {
  // The chain stops at the first symbol that does not bind, leaving the later pointers unfilled,
  // so the table is usable only when this function returns true.
  const bool bound =
      BindSymbol(library, "curl_easy_init", curl.easy_init) &&
      BindSymbol(library, "curl_easy_setopt", curl.easy_setopt) &&
      BindSymbol(library, "curl_easy_perform", curl.easy_perform) &&
      BindSymbol(library, "curl_easy_getinfo", curl.easy_getinfo) &&
      BindSymbol(library, "curl_easy_cleanup", curl.easy_cleanup) &&
      BindSymbol(library, "curl_easy_strerror", curl.easy_strerror) &&
      BindSymbol(library, "curl_slist_append", curl.slist_append) &&
      BindSymbol(library, "curl_slist_free_all", curl.slist_free_all) && BindSymbol(library, "curl_url", curl.url) &&
      BindSymbol(library, "curl_url_set", curl.url_set) && BindSymbol(library, "curl_url_get", curl.url_get) &&
      BindSymbol(library, "curl_url_cleanup", curl.url_cleanup) && BindSymbol(library, "curl_free", curl.free) &&
      BindSymbol(library, "curl_multi_init", curl.multi_init) &&
      BindSymbol(library, "curl_multi_add_handle", curl.multi_add_handle) &&
      BindSymbol(library, "curl_multi_remove_handle", curl.multi_remove_handle) &&
      BindSymbol(library, "curl_multi_perform", curl.multi_perform) &&
      BindSymbol(library, "curl_multi_info_read", curl.multi_info_read) &&
      BindSymbol(library, "curl_multi_poll", curl.multi_poll) &&
      BindSymbol(library, "curl_multi_cleanup", curl.multi_cleanup);
  // Never followed by curl_global_cleanup: that is never safe while other
  // code of the process may still use the library.
  decltype(&::curl_global_init) globalInit = nullptr;
  // Initialisation runs only once all the table's symbols are bound, and its failure counts as a
  // failed load.
  return bound && BindSymbol(library, "curl_global_init", globalInit) && globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

CurlEasy NewCurlEasy(int& code, std::string& error) {
  const CurlLibrary* api = Curl();
  if (api == nullptr) {
    code = CURLE_FAILED_INIT;
    error = "libcurl cannot be loaded";
    // A null CurlEasy does not run its deleter, which would otherwise go through the null result
    // of Curl().
    return nullptr;
  }
  CurlEasy curl(api->easy_init());
  if (!curl) {
    code = CURLE_FAILED_INIT;
    error = "curl_easy_init failed";
  }
  return curl;
}

const CurlLibrary* Curl() { return LoadLibraryOnce("libcurl.so.4", Bind); }

}  // namespace platform
