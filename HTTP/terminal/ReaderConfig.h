#pragma once
// What differs between the users of the reader device: the names of the
// supported terminals, the HID kinds and their framings, the sharing mode, the
// restart policy after a time-out, and the time-outs themselves.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

enum class HidFraming { Chunked, Framed };

struct HidKind {
  uint16_t vendorId;
  uint16_t productId;
  HidFraming framing;
};

struct ReaderTimeouts {
  std::chrono::milliseconds connect{5000};      // worker's connect, seen from the caller
  std::chrono::milliseconds exchange{5000};     // one exchange, seen from the caller
  std::chrono::milliseconds workerStop{1320};   // Close waiting for the worker to end
  std::chrono::milliseconds threadStart{5000};  // retrying a thread that cannot be created
  std::chrono::milliseconds reportWrite{1000};  // framed HID: one report write
  std::chrono::milliseconds reportRead{3500};   // framed HID: one report read
  std::chrono::milliseconds chunkExchange{5000};  // chunked HID: the whole reply, waits included
};

struct ReaderConfig {
  // Substrings that mark a supported reader name or HID product string,
  // tried in order, case-sensitive.
  std::vector<std::string> names;
  // HID devices considered at all, each with its framing.
  std::vector<HidKind> hidKinds;
  // Open PC/SC readers in shared mode (else exclusive).
  bool shared = false;
  // The terminal layer restarts the smart-card service after a time-out.
  bool restartServiceOnTimeout = true;
  ReaderTimeouts timeouts;
};

// The reader device of the desktop library: twelve names, both HID kinds,
// exclusive, restart after a time-out.
ReaderConfig HttpReaderConfig();
