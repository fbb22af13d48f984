/*
 * Decides by name whether a terminal is supported and looks terminals up among the attached
 * devices. HID devices must pass a vendor and product id test before their product string is
 * tested; PC/SC readers are judged by name alone. The short forms hand one default configuration
 * and the system's enumerator to the long forms, which hold the logic.
 */
#include "terminal/ReaderEnum.h"

#include "platform/pcsc/PcscStatus.h"

namespace {

const ReaderConfig& DefaultConfig() {
  static const ReaderConfig config = HttpReaderConfig();
  return config;
}

bool IsConfiguredHidKind(const platform::hid::HidDeviceInfo& device, const ReaderConfig& config) {
  for (const HidKind& kind : config.hidKinds)
    if (kind.vendorId == device.vendorId && kind.productId == device.productId) return true;
  return false;
}

}  // namespace

bool IsSupportedReader(const std::string& name) { return IsSupportedReader(name, DefaultConfig()); }

bool IsSupportedReader(const std::string& name, const ReaderConfig& config) {
  for (const std::string& supported : config.names)
    if (name.find(supported) != std::string::npos) return true;
  return false;
}

void EnumReaders(std::vector<std::string>& out) { EnumReaders(out, DefaultConfig(), SystemDeviceEnumerator()); }

void EnumReaders(std::vector<std::string>& out, const ReaderConfig& config, IDeviceEnumerator& devices) {
  out.clear();
  // The product string decides, but the path goes out, because ReaderComm opens a HID device by
  // its path.
  for (const platform::hid::HidDeviceInfo& device : devices.HidDevices())
    if (device.hasProduct && IsConfiguredHidKind(device, config) && IsSupportedReader(device.product, config))
      out.push_back(device.path);
  std::vector<std::string> readers;
  // A failed PC/SC listing is not reported; the HID paths found so far stay in `out`.
  if (devices.PcscReaders(readers) != 0) return;
  for (const std::string& reader : readers)
    if (IsSupportedReader(reader, config)) out.push_back(reader);
}

bool CheckReaderPresent(const std::string& name, bool& found) {
  return CheckReaderPresent(name, found, DefaultConfig(), SystemDeviceEnumerator());
}

bool CheckReaderPresent(const std::string& name, bool& found, const ReaderConfig& config,
                        IDeviceEnumerator& devices) {
  found = false;
  // The name alone picks the branch: without a supported substring it is taken for a HID path.
  if (IsSupportedReader(name, config)) {
    std::vector<std::string> readers;
    const int32_t listed = devices.PcscReaders(readers);
    // Must precede the general test, which would turn this status into a failed check.
    if (listed == platform::pcsc::kNoReadersAvailable) return true;
    if (listed != 0) return false;
    for (const std::string& reader : readers)
      if (reader == name && IsSupportedReader(reader, config)) found = true;
    return true;
  }
  for (const platform::hid::HidDeviceInfo& device : devices.HidDevices())
    if (device.path == name) found = true;
  return true;
}
