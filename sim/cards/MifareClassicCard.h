#pragma once
// A MIFARE Classic 1K card behind the terminal's block commands: 16 sectors
// of 4 blocks of 16 bytes, key A per sector (in the sector trailer), value
// blocks. It answers the card search (serial and type), the terminal random
// ("BC840000" and a byte count), the block read "BCD00000" and block image
// "BCD0008B" (block number and key A per block; every key is checked), and
// the three packet operations of M1Packet. It never activates as a CPU card.
//
// Thread-safe. Replies the system does not rely on are the simulator's own:
// "6982" for a wrong key, "6A83" for a block out of range, "6A80" for a
// malformed command or packet, "6985" for a value operation on a block that
// is not a value block or would go below zero, "6A81" for the CPU activation.
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "CardModel.h"

namespace sim {

class MifareClassicCard final : public CardModel {
 public:
  static constexpr int kSectors = 16;
  static constexpr int kBlocks = 4 * kSectors;
  static Bytes MadKey() { return {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}; }

  // `uid` 4 bytes; `type` is the search type ("08" for a 1K card). Every
  // key A starts as FFFFFFFFFFFF, every data block as zeros.
  explicit MifareClassicCard(Bytes uid, uint8_t type = 0x08);

  // Scenario.
  void SetKeyA(int sector, const Bytes& key);
  void SetBlock(int block, const Bytes& data16);
  // A value block: value, its complement, value (little-endian), then the
  // address byte four times (complemented twice).
  void SetValue(int block, int32_t value, uint8_t address = 0);
  Bytes Uid() const { return uid_; }

  // State.
  Bytes Block(int block) const;
  std::optional<int32_t> Value(int block) const;
  std::vector<std::string> Received() const;  // terminal commands, hex

  // A fault: the next command beginning `commandPrefix` (hex) answers
  // `reply` and does nothing.
  void FailNext(const std::string& commandPrefix, Bytes reply);

  Bytes Apdu(const Bytes& command) override;
  std::optional<Bytes> TerminalCardCommand(const Bytes& command) override;

  static Bytes ValueBlock(int32_t value, uint8_t address);

 private:
  Bytes BlockRead(const Bytes& command, std::size_t lc);
  Bytes RunPacket(const Bytes& packet);
  bool KeyOk(int block, const Bytes& key) const;
  std::optional<int32_t> ValueLocked(int block) const;

  mutable std::mutex mutex_;
  Bytes uid_;
  uint8_t type_;
  std::vector<Bytes> blocks_;
  std::mt19937 random_;
  std::string failPrefix_;
  std::optional<Bytes> failReply_;
  std::vector<std::string> received_;
};

}  // namespace sim
