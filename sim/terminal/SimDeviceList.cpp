/*
 * Holds the lists of HID devices and PC/SC readers a test has set and returns copies of them under
 * one mutex, so the test may change them while another thread is listing.
 */
#include "SimDeviceList.h"

#include "platform/pcsc/PcscStatus.h"

namespace sim {

std::vector<platform::hid::HidDeviceInfo> SimDeviceList::HidDevices() {
  std::lock_guard lock(mutex_);
  return hid_;
}

int32_t SimDeviceList::PcscReaders(std::vector<std::string>& names) {
  std::lock_guard lock(mutex_);
  // Cleared before the checks, so a failed listing leaves no names from an earlier call.
  names.clear();
  // A missing context outranks a set listing error, which outranks an empty list.
  if (!context_) return platform::pcsc::kNoService;
  if (listingError_ != 0) return listingError_;
  if (readers_.empty()) return platform::pcsc::kNoReadersAvailable;
  names = readers_;
  return 0;
}

bool SimDeviceList::PcscContextAvailable() {
  std::lock_guard lock(mutex_);
  ++contextChecks_;
  return context_;
}

int SimDeviceList::ContextChecks() const {
  std::lock_guard lock(mutex_);
  return contextChecks_;
}

void SimDeviceList::AddHid(const std::string& path, uint16_t vendorId, uint16_t productId,
                           const std::string& product) {
  std::lock_guard lock(mutex_);
  platform::hid::HidDeviceInfo info;
  info.path = path;
  info.vendorId = vendorId;
  info.productId = productId;
  info.hasProduct = true;
  info.product = product;
  hid_.push_back(info);
}

void SimDeviceList::AddReader(const std::string& name) {
  std::lock_guard lock(mutex_);
  readers_.push_back(name);
}

// The context setting and the listing error stay as they were.
void SimDeviceList::RemoveAll() {
  std::lock_guard lock(mutex_);
  hid_.clear();
  readers_.clear();
}

void SimDeviceList::SetContextAvailable(bool available) {
  std::lock_guard lock(mutex_);
  context_ = available;
}

void SimDeviceList::FailListing(int32_t status) {
  std::lock_guard lock(mutex_);
  listingError_ = status;
}

}  // namespace sim
