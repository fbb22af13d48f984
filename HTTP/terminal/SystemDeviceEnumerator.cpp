/*
 * Connects the enumerator interface to the system's HID and PC/SC lists. Nothing is cached here:
 * each call asks the platform functions again, and PC/SC status codes pass through unchanged.
 */
#include "terminal/IDeviceEnumerator.h"

#include "platform/pcsc/PcscReaderList.h"

namespace {

class SystemEnumerator final : public IDeviceEnumerator {
 public:
  std::vector<platform::hid::HidDeviceInfo> HidDevices() override { return platform::hid::ListHidDevices(); }
  int32_t PcscReaders(std::vector<std::string>& names) override { return platform::pcsc::ListReaders(names); }
  bool PcscContextAvailable() override { return platform::pcsc::ContextAvailable(); }
};

}  // namespace

IDeviceEnumerator& SystemDeviceEnumerator() {
  static SystemEnumerator enumerator;
  return enumerator;
}
