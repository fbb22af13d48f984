#pragma once
// Finding card terminals: the supported-name test, the list of terminals
// present and the presence check of one. The forms without a configuration
// use the desktop library's and the system's devices.
#include <string>
#include <vector>

#include "terminal/IDeviceEnumerator.h"
#include "terminal/ReaderConfig.h"

// True when one of the configured names occurs in `name` (case-sensitive).
bool IsSupportedReader(const std::string& name);
bool IsSupportedReader(const std::string& name, const ReaderConfig& config);

// Clears `out`, then appends the path of each supported HID terminal present
// (a configured HID kind whose product string passes the name test), then
// each supported PC/SC reader, in enumeration order.
void EnumReaders(std::vector<std::string>& out);
void EnumReaders(std::vector<std::string>& out, const ReaderConfig& config, IDeviceEnumerator& devices);

// Sets `found` when the named terminal is still attached. Returns whether the
// check could be made; with no PC/SC reader at all it could, and found stays
// false.
bool CheckReaderPresent(const std::string& name, bool& found);
bool CheckReaderPresent(const std::string& name, bool& found, const ReaderConfig& config,
                        IDeviceEnumerator& devices);
