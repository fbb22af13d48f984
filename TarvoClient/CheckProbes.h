#pragma once
// What the system check asks of the machine, apart from the terminal: the
// operator's web site over http and https, and the smart-card service
// (pcscd). Plain functions for the check's worker; each ends early when its
// `stop` flag is set by the page. Texts are GBK.
#include <atomic>
#include <cstddef>
#include <string>

// One line of the check's log: `format` with its arguments cut at 1021 bytes,
// then "\r\n".
inline constexpr std::size_t kLogLineLimit = 1021;
std::string FormatLogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The web site's home page over http and https and the file of authorities
// trusted for https ("" for the system's), from the operator settings
// ("CheckHttpAddress", "CheckHttpsAddress", "WebSiteCaFile"; a relative file
// name is taken from the application folder).
struct CheckAddresses {
  std::string http;
  std::string https;
  std::string caFile;
};
CheckAddresses ReadCheckAddresses();

// Opens `url` as a browser would (GET, agent "Client", the proxy of the
// environment, peers verified against `caFile` or the system's authorities):
// true when an answer arrived, whatever its status.
bool WebPageAnswers(const std::string& url, const std::string& caFile, const std::atomic<bool>& stop);

// The smart-card service runs when a PC/SC context can be made.
bool SCardSvrRunning();
// Starts the service through the process's service control unless it runs:
// waits 1000 ms after an accepted start, then in steps of 100 ms while the
// service reports start pending (at most 10 s). True when it runs afterwards.
bool StartSCardSvr(const std::atomic<bool>& stop);
