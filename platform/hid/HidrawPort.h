#pragma once
// IHidPort on a Linux hidraw node. Waits use poll(), so no operation blocks
// beyond its time-out.
#include "platform/hid/HidPort.h"

namespace platform::hid {

class HidrawPort final : public IHidPort {
 public:
  HidrawPort() = default;
  ~HidrawPort() override;
  HidrawPort(const HidrawPort&) = delete;
  HidrawPort& operator=(const HidrawPort&) = delete;

  // Accepts only "hid:vid_XXXX&pid_XXXX:/dev/hidrawN" whose node really has
  // those ids.
  int32_t Open(const std::string& devicePath) override;
  HidCaps Caps() const override { return caps_; }
  int32_t Write(const uint8_t* report, std::size_t length, std::chrono::milliseconds timeout) override;
  int32_t Read(uint8_t* buffer, std::size_t length, std::chrono::milliseconds timeout,
               std::size_t& received) override;
  int32_t SetFeature(const uint8_t* report, std::size_t length) override;
  int32_t GetFeature(uint8_t* buffer, std::size_t length) override;
  void Close() override;

 private:
  int32_t Wait(short events, std::chrono::milliseconds timeout);

  int fd_ = -1;
  HidCaps caps_;
};

}  // namespace platform::hid
