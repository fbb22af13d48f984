#pragma once
// The exchange with the operator's application server: its addresses and the
// POST of one form. Nothing is kept between calls; any thread may call.
#include <cstdint>
#include <string>

#include "platform/http/HttpClient.h"

namespace platform {
class OperatorSettings;
}

// Scheme numbers of UrlComponents.
inline constexpr int kSchemeHttp = 1;
inline constexpr int kSchemeHttps = 2;

// An address split for HttpPost. The query part is not kept. All empty
// (scheme 0, port 0) when the address could not be split.
struct UrlComponents {
  int nScheme = 0;
  std::string strHost;
  std::uint16_t nPort = 0;
  std::string strPath;  // %XX escapes decoded
};

// The action of the account and list requests.
inline constexpr const char* kIndividualManagerAction = "individualManager.action";
// The action of the bill-state query.
inline constexpr const char* kQueryBillStatesAction = "queryBillStates.action";

// An action beginning with "http" is a whole address; any other action is
// appended to the application server's address ("http://" + g_strSvrIP + ":"
// + g_strAppPort + g_strProxyPath + action, the scheme being the operator's
// AppServerScheme). An address that cannot be split (not http or https, no
// host, bad port, a host, path or query of 256 characters or more) writes
// "Error:WinHttpCrackUrl failed!\n" to standard output and gives empty
// components.
UrlComponents BuildRequestUrl(std::string action);

// POSTs `form` as "application/x-www-form-urlencoded" and returns the reply
// body whatever the HTTP status. Returns "-1" without sending anything when
// the components name no address. Throws MyRunTimeError(1) when connecting,
// sending or receiving fails (a reply cut short or stalled included) and when
// the body is exactly "-1".
std::string HttpPost(const UrlComponents& url, const std::string& form);

// "http" or "https": the scheme of the application server's addresses. Read
// from the operator settings (AppServerScheme) on first use; "http" unless
// they say "https".
std::string AppServerScheme();
// Reads the scheme again from `operatorSettings` (tests, reload).
void LoadAppServerScheme(const platform::OperatorSettings& operatorSettings);

// The time-outs HttpPost gives libcurl (default: connect 60 s; give up after
// 30 s without a byte). For tests that need a stall to end quickly.
platform::HttpTimeouts HttpPostTimeouts();
void SetHttpPostTimeouts(const platform::HttpTimeouts& timeouts);
