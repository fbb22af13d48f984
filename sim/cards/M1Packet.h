#pragma once
// The 128-byte packets of the terminal's M1 block operations ("BCD0048B80"
// card number, "BCD0040080" read, "BCD1048480" write): the card front-end
// builds them, the terminal runs them on the card. The format is this
// simulator's own, shared by the simulated front-end, the MIFARE Classic
// card and the tests. Entries follow one another, then zero bytes:
//   01 block key6              read the block (its 16 bytes go to the reply)
//   02 block key6 data16       write the block
//   03 block key6 value4(LE)   increment a value block
//   04 block key6 value4(LE)   decrement a value block
//   0F uid4                    the packet is for this card only
//   00                         end
// Keys are key A of the block's sector.
#include <cstdint>
#include <string>
#include <vector>

#include "SimHex.h"

namespace sim {

class M1Packet {
 public:
  enum class Op : uint8_t { End = 0x00, Read = 0x01, Write = 0x02, Increment = 0x03, Decrement = 0x04, ForCard = 0x0F };
  struct Entry {
    Op op = Op::End;
    int block = 0;
    Bytes key;   // 6
    Bytes data;  // 16 for a write
    int32_t value = 0;
    Bytes uid;   // ForCard
  };
  static constexpr std::size_t kSize = 128;

  M1Packet& ForCard(const Bytes& uid);
  M1Packet& Read(int block, const Bytes& key);
  M1Packet& Write(int block, const Bytes& key, const Bytes& data);
  M1Packet& Increment(int block, const Bytes& key, int32_t amount);
  M1Packet& Decrement(int block, const Bytes& key, int32_t amount);

  // 128 bytes; throws std::length_error when the entries do not fit.
  Bytes ToBytes() const;
  std::string Hex() const { return ToHex(ToBytes()); }
  // The entries of a packet; false when it is malformed.
  static bool Parse(const Bytes& packet, std::vector<Entry>& entries);

 private:
  std::vector<Entry> entries_;
};

}  // namespace sim
