#pragma once
// The devices present as the terminal layer finds them, set by the test: HID
// devices, PC/SC reader names, and whether a PC/SC context can be had.
#include <mutex>
#include <string>
#include <vector>

#include "terminal/IDeviceEnumerator.h"

namespace sim {

class SimDeviceList final : public IDeviceEnumerator {
 public:
  std::vector<platform::hid::HidDeviceInfo> HidDevices() override;
  int32_t PcscReaders(std::vector<std::string>& names) override;
  bool PcscContextAvailable() override;

  // A HID terminal of the given ids and product string.
  void AddHid(const std::string& path, uint16_t vendorId, uint16_t productId, const std::string& product);
  void AddReader(const std::string& name);
  void RemoveAll();
  // Without a context the listing fails with the service's absence.
  void SetContextAvailable(bool available);
  // The listing fails with `status` (0: lists the readers).
  void FailListing(int32_t status);
  // How often PcscContextAvailable was asked.
  int ContextChecks() const;

 private:
  mutable std::mutex mutex_;
  std::vector<platform::hid::HidDeviceInfo> hid_;
  std::vector<std::string> readers_;
  bool context_ = true;
  int32_t listingError_ = 0;
  int contextChecks_ = 0;
};

}  // namespace sim
