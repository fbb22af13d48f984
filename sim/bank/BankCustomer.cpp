/*
 * Plays the browser with libcurl: Open is a plain GET, and Pay is a GET, a search of the page for
 * its form and a POST of the hidden fields. Both go through Fetch, which makes a new curl handle
 * for each request. The form is found with regular expressions, so the page must keep the exact
 * attribute order and quoting they spell out.
 */
#include "sim/bank/BankCustomer.h"

#include <curl/curl.h>

#include <regex>
#include <string>
#include <utility>

namespace sim {
namespace {

// curl may call this several times for one body; returning a number other than the bytes offered
// would abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

WebPage Fetch(const std::string& url, const std::string* postBody) {
  WebPage page;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return page;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &page.body);
  if (postBody != nullptr) {
    // curl keeps this pointer without copying, so the body has to live until the transfer ends.
    // Setting it also turns the request into a POST.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
  }
  // An error status such as 404 still counts as ok, since the response arrived.
  page.ok = curl_easy_perform(curl) == CURLE_OK;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &page.status);
  curl_easy_cleanup(curl);
  return page;
}

std::string Escape(const std::string& value) {
  std::string out;
  static const char* const kHex = "0123456789ABCDEF";
  for (const char c : value) {
    // Without the unsigned cast, bytes from 0x80 up could be negative and index outside kHex; 0xD6
    // becomes "%D6".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// The text of an HTML attribute value.
std::string Unescape(std::string text) {
  // "&amp;" comes last so that "&amp;lt;" ends as "&lt;" and is not decoded a second time to "<".
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : kEntities) {
    for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
      text.replace(at, std::char_traits<char>::length(entity), character);
  }
  return text;
}

}  // namespace

WebPage BankCustomer::Open(const std::string& url) { return Fetch(url, nullptr); }

WebPage BankCustomer::Pay(const std::string& gateUrl) {
  const WebPage gate = Open(gateUrl);
  std::smatch form;
  static const std::regex kForm(R"re(<form method="post" action="(/[^"]*)">)re");
  if (!gate.ok || !std::regex_search(gate.body, form, kForm)) return gate;
  std::smatch origin;
  static const std::regex kOrigin(R"re(^http://[^/]+)re");
  if (!std::regex_search(gateUrl, origin, kOrigin)) return gate;

  std::string body;
  static const std::regex kHidden(R"re(<input type="hidden" name="([^"]*)" value="([^"]*)">)re");
  for (auto it = std::sregex_iterator(gate.body.begin(), gate.body.end(), kHidden); it != std::sregex_iterator();
       ++it)
    body += (body.empty() ? "" : "&") + Escape(Unescape((*it)[1])) + "=" + Escape(Unescape((*it)[2]));
  return Fetch(origin.str() + form[1].str(), &body);
}

}  // namespace sim
