#pragma once
// Status values of the reader device besides 0 and the device stack's codes.
#include <cstdint>

// The worker did not answer in time; the device is abandoned.
constexpr int32_t kStatusTimeout = 0xEEEE;
// A HID device that cannot be opened or whose reports cannot be used.
constexpr int32_t kStatusHidOpenFailed = -1;
// A command that is not even-length hex of 1 to 4096 bytes; nothing was sent.
constexpr int32_t kStatusBadCommand = 87;
