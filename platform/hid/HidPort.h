#pragma once
// One open HID device, as the reader device's framings see it. Buffers carry
// the report id in their first byte and lengths count it, whether or not the
// device numbers its reports (hidraw leaves the id out of unnumbered input
// reports; the port puts a 0 in front).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::hid {

// Report lengths in bytes, report id included; 0 when the device has no
// report of that kind.
struct HidCaps {
  int inputLength = 0;
  int outputLength = 0;
  int featureLength = 0;
  bool numberedReports = false;
};

// Result codes of the port: 0 success; otherwise the code the device stack
// reports for the condition.
constexpr int32_t kHidTimeout = 997;          // the operation did not complete in time
constexpr int32_t kHidDeviceGone = 1167;      // the device left the bus
constexpr int32_t kHidFailure = 31;           // any other failure of the device

class IHidPort {
 public:
  virtual ~IHidPort() = default;

  // Opens the device of a HID device path (see HidDevicePath.h) for reading
  // and writing and reads its report lengths. Returns 0, or -1 when the
  // device cannot be opened or is not the one the path names.
  virtual int32_t Open(const std::string& devicePath) = 0;
  virtual HidCaps Caps() const = 0;
  // Writes one output report; waits at most `timeout` for the device.
  virtual int32_t Write(const uint8_t* report, std::size_t length, std::chrono::milliseconds timeout) = 0;
  // Reads one input report into `buffer` (id first); `received` counts the
  // bytes stored. Waits at most `timeout`.
  virtual int32_t Read(uint8_t* buffer, std::size_t length, std::chrono::milliseconds timeout,
                       std::size_t& received) = 0;
  virtual int32_t SetFeature(const uint8_t* report, std::size_t length) = 0;
  // Gets the feature report whose id is in buffer[0].
  virtual int32_t GetFeature(uint8_t* buffer, std::size_t length) = 0;
  // Closes the device; safe to call twice.
  virtual void Close() = 0;
};

}  // namespace platform::hid
