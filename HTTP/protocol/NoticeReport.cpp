#include "protocol/NoticeReport.h"

#include <strings.h>

#include <mutex>
#include <optional>

#include <pugixml.hpp>

#include "platform/http/Url.h"
#include "protocol/AppServerTransport.h"
#include "protocol/WebSite.h"
#include "terminal/MyRunTimeError.h"

std::map<std::string, std::string> g_mapLastNotice;

namespace {

constexpr const char* kNoticePath = "/notice/g/";

std::mutex g_lastNoticeMutex;

// The page from its first "<table" up to and including the first "</table>"
// after it (to the end when there is none); empty without a table.
std::string CutTable(const std::string& page) {
  const std::size_t start = page.find("<table");
  if (start == std::string::npos) return {};
  const std::string closing = "</table>";
  const std::size_t end = page.find(closing, start);
  return page.substr(start, end == std::string::npos ? std::string::npos : end + closing.size() - start);
}

// The address as the URL parser takes it: bytes outside ASCII and blanks
// escaped. Control bytes make it no address at all.
bool EscapeForParsing(const std::string& address, std::string& escaped) {
  static const char* const kHex = "0123456789ABCDEF";
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (byte >= 0x80 || byte == ' ') {
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 15];
    } else {
      escaped += c;
    }
  }
  return true;
}

std::optional<platform::UrlParts> SplitLink(const std::string& address) {
  std::string escaped;
  if (!EscapeForParsing(address, escaped)) return std::nullopt;
  return platform::SplitUrl(escaped);
}

}  // namespace

std::string MakeSiteLink(const std::string& link) { return WebSiteAddress() + link; }

bool IsSiteLink(const std::string& absoluteLink) {
  const auto site = platform::SplitUrl(WebSiteAddress());
  const auto link = SplitLink(absoluteLink);
  return site && link && strcasecmp(site->host.c_str(), link->host.c_str()) == 0;
}

void RequestNoticeReport(const std::string& keyword, std::map<std::string, std::string>& newNotices,
                         std::map<std::string, std::string>& allNotices) {
  const std::string site = WebSiteAddress();
  if (site.empty()) throw MyRunTimeError(1);
  const std::string page = HttpPost(BuildRequestUrl(site + kNoticePath), "");
  // No connection could be set up: an error like any other failed post, so
  // the next reading does not show every notice as new.
  if (page == "-1") throw MyRunTimeError(1);

  const std::string table = CutTable(page);
  pugi::xml_document document;
  // A table that is not well-formed keeps the rows parsed before the fault.
  document.load_buffer(table.data(), table.size(), pugi::parse_default, pugi::encoding_auto);

  std::map<std::string, std::string> last;
  {
    std::lock_guard lock(g_lastNoticeMutex);
    last = g_mapLastNotice;
  }
  std::map<std::string, std::string> fresh;
  std::map<std::string, std::string> all;
  for (pugi::xml_node row = document.child("table").child("tr"); row; row = row.next_sibling()) {
    for (pugi::xml_node cell = row.child("td"); cell; cell = cell.next_sibling()) {
      const pugi::xml_node anchor = cell.child("a");
      const std::string title = anchor.child_value();
      const std::string link = anchor.attribute("href").value();
      if (title.empty() || link.empty()) continue;
      const std::string absolute = MakeSiteLink(link);
      if (!IsSiteLink(absolute)) continue;
      if (last.find(title) == last.end() || (!keyword.empty() && title.find(keyword) != std::string::npos) ||
          title.find("维护") != std::string::npos) {
        fresh[title] = absolute;
      }
      all[title] = absolute;
    }
  }

  std::lock_guard lock(g_lastNoticeMutex);
  g_mapLastNotice = all;
  newNotices = std::move(fresh);
  allNotices = std::move(all);
}

void ForgetLastNotices() {
  std::lock_guard lock(g_lastNoticeMutex);
  g_mapLastNotice.clear();
}
