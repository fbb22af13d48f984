#pragma once
// What the reader functions need to know of the devices present.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hid/HidEnumerator.h"

class IDeviceEnumerator {
 public:
  virtual ~IDeviceEnumerator() = default;
  // Every HID device present, in enumeration order.
  virtual std::vector<platform::hid::HidDeviceInfo> HidDevices() = 0;
  // Clears `names` and lists the PC/SC readers. Returns 0, or the error of
  // the context or of the listing (no reader at all: kNoReadersAvailable).
  virtual int32_t PcscReaders(std::vector<std::string>& names) = 0;
  // A PC/SC context of system scope can be established.
  virtual bool PcscContextAvailable() = 0;
};

// udev and pcsc-lite.
IDeviceEnumerator& SystemDeviceEnumerator();
