#pragma once
// The HID devices present, from udev and sysfs; nothing is opened.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::hid {

struct HidDeviceInfo {
  std::string path;         // HID device path, see HidDevicePath.h
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  bool hasProduct = false;  // the product string could be read
  std::string product;      // GBK
};

// Every hidraw device, in udev's order. Devices whose ids cannot be read are
// skipped; a failure of udev itself gives what was found so far.
std::vector<HidDeviceInfo> ListHidDevices();

}  // namespace platform::hid
