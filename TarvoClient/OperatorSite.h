#pragma once
// Addresses on the operator's web site and other values of the operator
// settings ("operator.xml" beside the program) that the client reads.
#include <cstdint>
#include <string>

// The page `path` on the operator's web site: the setting "WebSiteAddress"
// (without a trailing "/") followed by "/" and `path`. Without the setting
// the address is `path` alone, which no opener accepts.
std::string OperatorPage(const std::string& path);

// A value of the operator settings (as stored, UTF-8), or "" without one.
std::string OperatorValue(const std::string& name);

// The expected size of the launcher: the setting "LauncherSize", or the size
// of the launcher delivered with the client.
std::uintmax_t ExpectedLauncherSize();
