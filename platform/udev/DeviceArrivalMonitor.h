#pragma once
// Device arrivals from the kernel through libudev, in place of the window
// system's device-arrival notifications: a USB device or a hidraw node that
// was added. The monitor only reads; a UI thread watches Fd() and calls
// ReadArrivals when it becomes readable.
#include <memory>

namespace platform {

class DeviceArrivalMonitor {
 public:
  // Starts listening. Without udev (no netlink socket, e.g. in a container)
  // the monitor is not valid and reports nothing; it never throws.
  DeviceArrivalMonitor();
  ~DeviceArrivalMonitor();
  DeviceArrivalMonitor(const DeviceArrivalMonitor&) = delete;
  DeviceArrivalMonitor& operator=(const DeviceArrivalMonitor&) = delete;

  bool Valid() const;
  // Readable when events wait; -1 when not valid.
  int Fd() const;
  // Reads every waiting event without blocking; returns how many of them
  // were arrivals (a USB device added, a hidraw node added).
  int ReadArrivals();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
