#pragma once
// The operator's web site: the notice page lives under it, and notice links
// are made absolute with it. Its address ("http://" and the host, a port if
// needed, no trailing "/") is the operator setting WebSiteAddress, read on
// first use.
#include <string>

namespace platform {
class OperatorSettings;
}

// The site's address; empty when the setting is missing or is no http(s)
// address with a host.
std::string WebSiteAddress();
// Reads the address again from `operatorSettings` (tests, reload).
void LoadWebSiteAddress(const platform::OperatorSettings& operatorSettings);
