#pragma once
// Whether the machine can reach an address at all, in place of the system's
// "connected to the Internet" state: some interface other than loopback is up
// and has an address, or the address is on this machine.
#include <functional>
#include <string>

namespace platform {

// True when `url`'s host may be reachable. Any thread.
bool HasNetworkConnection(const std::string& url);

// Replaces the probe for every later call (tests); an empty function
// restores the system's.
void InstallConnectivityProbe(std::function<bool(const std::string& url)> probe);

}  // namespace platform
