#include "platform/hid/HidEnumerator.h"

#include <libudev.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/hid/HidDevicePath.h"
#include "platform/text/Gbk.h"

namespace platform::hid {
namespace {

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};

// HID_ID is "bus:vendor:product" in hex, e.g. "0003:0000FF00:00000001".
bool ParseHidId(const char* text, uint16_t& vendorId, uint16_t& productId) {
  if (!text) return false;
  unsigned bus = 0;
  unsigned vendor = 0;
  unsigned product = 0;
  if (std::sscanf(text, "%x:%x:%x", &bus, &vendor, &product) != 3) return false;
  if (vendor > 0xFFFF || product > 0xFFFF) return false;
  vendorId = static_cast<uint16_t>(vendor);
  productId = static_cast<uint16_t>(product);
  return true;
}

// False only when sysfs shows no hidraw device at all (the class folder is
// empty, or missing because hidraw is not loaded). A machine with PC/SC
// terminals only then skips udev's walk of every bus and class folder, which
// each terminal connect would otherwise pay for an empty list.
bool MayHaveHidraw() {
  std::error_code error;
  const bool empty = std::filesystem::is_empty("/sys/class/hidraw", error);
  return error ? error != std::errc::no_such_file_or_directory : !empty;
}

}  // namespace

std::vector<HidDeviceInfo> ListHidDevices() {
  std::vector<HidDeviceInfo> devices;
  if (!MayHaveHidraw()) return devices;
  std::unique_ptr<udev, UdevDeleter> context(udev_new());
  if (!context) return devices;
  std::unique_ptr<udev_enumerate, UdevDeleter> enumerate(udev_enumerate_new(context.get()));
  if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "hidraw") < 0 ||
      udev_enumerate_scan_devices(enumerate.get()) < 0)
    return devices;
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    std::unique_ptr<udev_device, UdevDeleter> device(
        udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    if (!device) continue;
    const char* node = udev_device_get_devnode(device.get());
    // Parents belong to the child; they are not unreferenced separately.
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device.get(), "hid", nullptr);
    HidDeviceInfo info;
    if (!node || !hid || !ParseHidId(udev_device_get_property_value(hid, "HID_ID"), info.vendorId, info.productId))
      continue;
    info.path = MakeHidDevicePath(info.vendorId, info.productId, node);
    const char* product = nullptr;
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device.get(), "usb", "usb_device"))
      product = udev_device_get_sysattr_value(usb, "product");
    if (!product) product = udev_device_get_property_value(hid, "HID_NAME");
    if (product) {
      info.hasProduct = true;
      info.product = platform::Utf8ToGbk(product);
    }
    devices.push_back(std::move(info));
  }
  return devices;
}

}  // namespace platform::hid
