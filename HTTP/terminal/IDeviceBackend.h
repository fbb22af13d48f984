#pragma once
// Where the reader device gets its devices from: the system's smart-card
// stack and hidraw, or a simulated terminal in tests. A fresh object is made
// for every open; the reader device's worker makes every call on it.
#include <memory>

#include "platform/hid/HidPort.h"
#include "platform/pcsc/PcscConnection.h"

class IDeviceBackend {
 public:
  virtual ~IDeviceBackend() = default;
  virtual std::unique_ptr<platform::pcsc::IPcscConnection> CreatePcscConnection() = 0;
  virtual std::unique_ptr<platform::hid::IHidPort> CreateHidPort() = 0;
};

// pcsc-lite and hidraw.
std::shared_ptr<IDeviceBackend> SystemDeviceBackend();
