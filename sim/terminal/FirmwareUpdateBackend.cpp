/*
 * Wraps a device backend so that its PC/SC connections lose the device once the simulated flash
 * has taken its finish packet. Each connection forwards commands to the inner one and asks the
 * flash before and after whether it has finished. HID ports are handed on unchanged.
 */
#include "FirmwareUpdateBackend.h"

#include "ForwardingPcscConnection.h"
#include "platform/pcsc/PcscStatus.h"

namespace sim {

class FirmwareUpdateBackend::Connection final : public ForwardingPcscConnection {
 public:
  Connection(std::unique_ptr<platform::pcsc::IPcscConnection> inner, std::shared_ptr<FirmwareFlashSim> flash,
             std::shared_ptr<std::atomic<int32_t>> dropStatus)
      : ForwardingPcscConnection(std::move(inner)), flash_(std::move(flash)), dropStatus_(std::move(dropStatus)) {}

  int32_t Transmit(const uint8_t* command, std::size_t length, uint8_t* reply, std::size_t capacity,
                   std::size_t& replyLength) override {
    // Read once, so one call works with a single value; 0 switches the loss off.
    const int32_t drop = *dropStatus_;
    if (drop == 0) return ForwardingPcscConnection::Transmit(command, length, reply, capacity, replyLength);
    // Once the flash has finished, commands no longer reach the inner connection.
    if (flash_->Finished()) return drop;
    const int32_t status = ForwardingPcscConnection::Transmit(command, length, reply, capacity, replyLength);
    if (flash_->Finished()) {  // the reply never arrives
      replyLength = 0;
      return drop;
    }
    return status;
  }

 private:
  std::shared_ptr<FirmwareFlashSim> flash_;
  std::shared_ptr<std::atomic<int32_t>> dropStatus_;
};

// The status is shared by pointer, so open connections see a change to it and may outlive the
// backend.
FirmwareUpdateBackend::FirmwareUpdateBackend(std::shared_ptr<IDeviceBackend> inner,
                                             std::shared_ptr<FirmwareFlashSim> flash)
    : inner_(std::move(inner)),
      flash_(std::move(flash)),
      dropStatus_(std::make_shared<std::atomic<int32_t>>(platform::pcsc::kDeviceNotConnected)) {}

std::unique_ptr<platform::pcsc::IPcscConnection> FirmwareUpdateBackend::CreatePcscConnection() {
  return std::make_unique<Connection>(inner_->CreatePcscConnection(), flash_, dropStatus_);
}

std::unique_ptr<platform::hid::IHidPort> FirmwareUpdateBackend::CreateHidPort() { return inner_->CreateHidPort(); }

}  // namespace sim
