#pragma once
// The flash of a simulated terminal that waits for its firmware. It takes
// list A's ISO 7816 commands (VERIFY, area selection, erase, writes, checks,
// the final writes and the marker) or list B's FM15160 packets (begin, data,
// verify, 0x0A, finish), checks each as the chip would, keeps what was
// written and remembers the first thing it refused.
//
// The chip's check value of list A's check commands is the simulator's
// choice: CRC-16/CCITT-FALSE over the checked range (AreaCheck).
//
// Thread-safe.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SimHex.h"

namespace sim {

class FirmwareFlashSim {
 public:
  // `accessCode`: the 8 bytes list A's VERIFY must carry.
  explicit FirmwareFlashSim(Bytes accessCode);

  // One command of either list; the reply is "9000" or an error status word.
  Bytes Process(const Bytes& command);

  // List A: 0x8000 bytes of area 00, 06 or 08 as addressed from 0x8000.
  Bytes Area(uint8_t area) const;
  // The marker was written after both checks passed and the first 512 bytes
  // of area 06 were written again.
  bool ListAComplete() const;

  // List B: the bytes received, the 0x0A value, and whether the finish
  // packet came after a verify that passed.
  Bytes ImageB() const;
  std::optional<uint32_t> Value0A() const;
  bool ListBComplete() const;
  // The finish packet arrived: the chip restarts and leaves the bus.
  bool Finished() const;

  // The first command refused and why; "" while none was.
  std::string FirstError() const;
  std::size_t Accepted() const;
  std::size_t Received() const;

  // Fault: the command received as number `position` (from 1) is answered
  // with `status` and changes nothing.
  void FailCommand(std::size_t position, Bytes status);

  static uint16_t AreaCheck(const Bytes& area, uint16_t from, uint32_t length);
  // Contents of the flash before the upgrade (so writes that never came show).
  static constexpr uint8_t kOldContent = 0x5A;

 private:
  Bytes ListACommand(const Bytes& c);
  Bytes ListBPacket(const Bytes& c);
  Bytes Refuse(const Bytes& command, const std::string& why, Bytes status);

  mutable std::mutex mutex_;
  const Bytes accessCode_;
  std::size_t accepted_ = 0;
  std::size_t received_ = 0;
  std::map<std::size_t, Bytes> failures_;
  std::string firstError_;
  // list A
  bool verified_ = false;
  int area_ = -1;
  std::map<int, Bytes> flash_;
  std::map<int, std::vector<bool>> erased_;
  bool check06_ = false;
  bool check00_ = false;
  std::vector<bool> head06_ = std::vector<bool>(4, false);
  bool marker_ = false;
  // list B
  bool begun_ = false;
  uint32_t start_ = 0;
  uint32_t end_ = 0;
  Bytes image_;
  bool verifiedB_ = false;
  std::optional<uint32_t> value0A_;
  bool finished_ = false;
  bool completeB_ = false;
};

}  // namespace sim
