/*
 * Supplies the back end for real devices, PC/SC connections and hidraw ports. Each create call
 * returns a new object that the caller owns, while the back end itself is one stateless, shared
 * instance.
 */
#include "terminal/IDeviceBackend.h"

#include "platform/hid/HidrawPort.h"
#include "platform/pcsc/PcscLiteConnection.h"

namespace {

class SystemBackend final : public IDeviceBackend {
 public:
  std::unique_ptr<platform::pcsc::IPcscConnection> CreatePcscConnection() override {
    return std::make_unique<platform::pcsc::PcscLiteConnection>();
  }
  std::unique_ptr<platform::hid::IHidPort> CreateHidPort() override {
    return std::make_unique<platform::hid::HidrawPort>();
  }
};

}  // namespace

std::shared_ptr<IDeviceBackend> SystemDeviceBackend() {
  static const auto backend = std::make_shared<SystemBackend>();
  return backend;
}
