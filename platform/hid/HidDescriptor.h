#pragma once
// Report lengths from a HID report descriptor, counted as the reader device
// counts them: the largest report of each kind plus one byte of report id.
#include <cstddef>
#include <cstdint>

#include "platform/hid/HidPort.h"

namespace platform::hid {

// Parses the descriptor's short and long items. A kind without any report
// gets length 0. Malformed input ends the parse with what was summed so far.
// A length past the int range (a device lying about its sizes) saturates at
// 0x7FFFFFFF rather than wrapping to a plausible value.
HidCaps ParseReportDescriptor(const uint8_t* descriptor, std::size_t length);

}  // namespace platform::hid
