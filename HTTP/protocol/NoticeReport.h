#pragma once
// The notice board: the operator's page "/notice/g/" lists notices as links
// in an HTML table. Titles and links are the page's bytes (GBK) as they
// stand.
#include <map>
#include <string>

// Title -> absolute link of the last reading in this run; empty at load.
// Read and replaced only under the lock of the functions below.
extern std::map<std::string, std::string> g_mapLastNotice;

// Reads the page and replaces both maps: allNotices gets every notice,
// newNotices those whose title was not on the page at the last reading, or
// contains `keyword` (when not empty) or "维护". Notices whose absolute link
// is not http(s) on the site's own host are left out. A failed post throws
// MyRunTimeError(1) and leaves both maps and the memory of the last reading
// as they were.
void RequestNoticeReport(const std::string& keyword, std::map<std::string, std::string>& newNotices,
                         std::map<std::string, std::string>& allNotices);

// The site's address followed by `link`.
std::string MakeSiteLink(const std::string& link);

// True when `absoluteLink` is an http or https address on the host of the
// site's address.
bool IsSiteLink(const std::string& absoluteLink);

// Forgets the last reading (tests).
void ForgetLastNotices();
