#pragma once
// HID device paths of the reader device: "hid:vid_XXXX&pid_XXXX:/dev/hidrawN"
// with lower-case hex ids, so that tests on "vid_0483" and "pid_b110" in a
// path keep working on Linux.
#include <cstdint>
#include <string>

namespace platform::hid {

std::string MakeHidDevicePath(uint16_t vendorId, uint16_t productId, const std::string& node);

// Splits a path made by MakeHidDevicePath. False for any other text.
bool ParseHidDevicePath(const std::string& path, uint16_t& vendorId, uint16_t& productId, std::string& node);

// True for "/dev/hidraw" followed by digits only.
bool IsHidrawNode(const std::string& node);

}  // namespace platform::hid
