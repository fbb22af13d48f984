#include "platform/http/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace platform {
namespace {

template <class Function>
bool Bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

bool Load(CurlLibrary& curl) {
  void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  const bool bound = Bind(library, "curl_easy_init", curl.easy_init) &&
                     Bind(library, "curl_easy_setopt", curl.easy_setopt) &&
                     Bind(library, "curl_easy_perform", curl.easy_perform) &&
                     Bind(library, "curl_easy_getinfo", curl.easy_getinfo) &&
                     Bind(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                     Bind(library, "curl_easy_strerror", curl.easy_strerror) &&
                     Bind(library, "curl_slist_append", curl.slist_append) &&
                     Bind(library, "curl_slist_free_all", curl.slist_free_all) &&
                     Bind(library, "curl_url", curl.url) && Bind(library, "curl_url_set", curl.url_set) &&
                     Bind(library, "curl_url_get", curl.url_get) &&
                     Bind(library, "curl_url_cleanup", curl.url_cleanup) && Bind(library, "curl_free", curl.free) &&
                     Bind(library, "curl_multi_init", curl.multi_init) &&
                     Bind(library, "curl_multi_add_handle", curl.multi_add_handle) &&
                     Bind(library, "curl_multi_remove_handle", curl.multi_remove_handle) &&
                     Bind(library, "curl_multi_perform", curl.multi_perform) &&
                     Bind(library, "curl_multi_info_read", curl.multi_info_read) &&
                     Bind(library, "curl_multi_poll", curl.multi_poll) &&
                     Bind(library, "curl_multi_cleanup", curl.multi_cleanup);
  decltype(&::curl_global_init) globalInit = nullptr;
  if (!bound || !Bind(library, "curl_global_init", globalInit) || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    ::dlclose(library);
    return false;
  }
  // Kept for the life of the process: curl_global_cleanup is never safe to
  // call while other code of the process may still use the library.
  return true;
}

}  // namespace

const CurlLibrary* Curl() {
  static CurlLibrary curl;
  static bool loaded = false;
  static std::once_flag once;
  std::call_once(once, [] { loaded = Load(curl); });
  return loaded ? &curl : nullptr;
}

}  // namespace platform
