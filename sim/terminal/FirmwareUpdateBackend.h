#pragma once
// A device backend in front of another whose PC/SC connections see the chip
// restart: once the flash has taken list B's finishing packet, that packet's
// exchange and every later one fail with the status of a device that left
// the bus (1167 unless the test sets another; 0 keeps the chip on the bus).
#include <atomic>
#include <memory>

#include "FirmwareFlashSim.h"
#include "terminal/IDeviceBackend.h"

namespace sim {

class FirmwareUpdateBackend final : public IDeviceBackend {
 public:
  FirmwareUpdateBackend(std::shared_ptr<IDeviceBackend> inner, std::shared_ptr<FirmwareFlashSim> flash);

  std::unique_ptr<platform::pcsc::IPcscConnection> CreatePcscConnection() override;
  std::unique_ptr<platform::hid::IHidPort> CreateHidPort() override;

  void SetDropStatus(int32_t status) { *dropStatus_ = status; }

 private:
  class Connection;
  std::shared_ptr<IDeviceBackend> inner_;
  std::shared_ptr<FirmwareFlashSim> flash_;
  std::shared_ptr<std::atomic<int32_t>> dropStatus_;
};

}  // namespace sim
