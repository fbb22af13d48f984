#pragma once
// The open HID device as both framings use it, on the reader device's worker.
#include <chrono>
#include <cstddef>

#include "platform/hid/HidPort.h"

// The reply buffer of every exchange: 4096 bytes.
constexpr std::size_t kReplyBufferSize = 4096;

struct HidLink {
  platform::hid::IHidPort* port = nullptr;  // null: no open device
  int inputLength = 0;                      // report lengths, report id included
  int outputLength = 0;
  bool featureReports = false;              // both lengths are then the feature length
  std::chrono::milliseconds reportWrite{1000};
  std::chrono::milliseconds reportRead{3500};
  std::chrono::milliseconds chunkExchange{5000};
};
