#pragma once
// The update settings both programs read from the operator settings beside
// them, and the names of the two files an update replaces.
#include <string>

// The deliverables as the manifest calls them: "main" and "core".
inline constexpr const char* kMainFile = "TarvoClient";
inline constexpr const char* kCoreFile = "libHTTP.so";
// The compressed new file of `name` on the update server and beside it.
inline std::string GzName(const std::string& name) { return name + ".gz"; }

// The update base address: the setting "UpdateBaseAddress" (an http or https
// folder address, given a trailing "/" when it lacks one), or else the
// scheme, host and port of the operator's web site ("WebSiteAddress"; https
// when it names no scheme) followed by "/driver/client/". "" when neither
// gives an address.
std::string UpdateBaseAddress();

// The operator's download page: "WebSiteAddress" followed by "/Download/";
// "" without the setting.
std::string DownloadPageAddress();
