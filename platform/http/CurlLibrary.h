#pragma once
// libcurl, loaded when the first request needs it. The library and the score
// of libraries behind it (TLS, HTTP/2, Kerberos, LDAP ...) are most of what a
// program using it spends on loading, and a program's first window needs
// none of them.
#include <curl/curl.h>

#include <memory>
#include <string>

namespace platform {

struct CurlLibrary {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_free) free;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_cleanup) multi_cleanup;
};

// The library, loaded and initialised on the first call (from any thread)
// and kept until the process ends; nullptr when it cannot be loaded.
const CurlLibrary* Curl();

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { Curl()->easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

// A new easy handle; null, with `code` and `error` saying why, when the
// library cannot be loaded or gives none.
CurlEasy NewCurlEasy(int& code, std::string& error);

}  // namespace platform
