/*
 * Listens on a udev netlink monitor and counts the added devices among its events. The constructor
 * sets up the context, the filters and the reception in that order and stores the monitor only
 * when all succeeded, so a null monitor marks every kind of failure for the other methods.
 */
#include "platform/udev/DeviceArrivalMonitor.h"

#include <libudev.h>

#include <cstring>

namespace platform {

struct DeviceArrivalMonitor::State {
  udev* context = nullptr;
  udev_monitor* monitor = nullptr;
  // Runs after a partly failed setup too, so either pointer may still be null.
  ~State() {
    if (monitor != nullptr) udev_monitor_unref(monitor);
    if (context != nullptr) udev_unref(context);
  }
};

namespace {

bool IsArrival(udev_device* device) {
  const char* action = udev_device_get_action(device);
  // The filters choose by subsystem and type, not by action, so removals and changes also get
  // here.
  if (action == nullptr || std::strcmp(action, "add") != 0) return false;
  const char* subsystem = udev_device_get_subsystem(device);
  if (subsystem == nullptr) return false;
  if (std::strcmp(subsystem, "hidraw") == 0) return true;
  // A USB device, not each of its interfaces.
  const char* type = udev_device_get_devtype(device);
  return std::strcmp(subsystem, "usb") == 0 && type != nullptr && std::strcmp(type, "usb_device") == 0;
}

}  // namespace

DeviceArrivalMonitor::DeviceArrivalMonitor() : state_(std::make_unique<State>()) {
  state_->context = udev_new();
  if (state_->context == nullptr) return;
  udev_monitor* monitor = udev_monitor_new_from_netlink(state_->context, "udev");
  if (monitor == nullptr) return;
  // The filters are added before reception starts, so unwanted events do not queue up in the
  // socket.
  if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") < 0 ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    udev_monitor_unref(monitor);
    return;
  }
  state_->monitor = monitor;
}

DeviceArrivalMonitor::~DeviceArrivalMonitor() = default;

bool DeviceArrivalMonitor::Valid() const { return state_->monitor != nullptr; }

int DeviceArrivalMonitor::Fd() const { return Valid() ? udev_monitor_get_fd(state_->monitor) : -1; }

int DeviceArrivalMonitor::ReadArrivals() {
  if (!Valid()) return 0;
  int arrivals = 0;
  // The monitor's socket is non-blocking: receive until nothing waits.
  while (udev_device* device = udev_monitor_receive_device(state_->monitor)) {
    // Every received device is a reference of its own and is released whether it counts or not.
    if (IsArrival(device)) ++arrivals;
    udev_device_unref(device);
  }
  return arrivals;
}

}  // namespace platform
