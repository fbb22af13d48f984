/*
 * Turns a list of card block operations into a fixed-size packet and back. The builder calls
 * append entries in call order and check nothing; sizes and ranges are tested when ToBytes
 * serialises them, so a bad key throws there and not where it was added. Parse walks the same
 * layout in the other direction and answers malformed input with false instead of an exception. A
 * change to an entry's layout has to be made in both.
 */
#include "M1Packet.h"

#include <stdexcept>

namespace sim {

M1Packet& M1Packet::ForCard(const Bytes& uid) {
  entries_.push_back({Op::ForCard, 0, {}, {}, 0, uid});
  return *this;
}

M1Packet& M1Packet::Read(int block, const Bytes& key) {
  entries_.push_back({Op::Read, block, key, {}, 0, {}});
  return *this;
}

M1Packet& M1Packet::Write(int block, const Bytes& key, const Bytes& data) {
  entries_.push_back({Op::Write, block, key, data, 0, {}});
  return *this;
}

M1Packet& M1Packet::Increment(int block, const Bytes& key, int32_t amount) {
  entries_.push_back({Op::Increment, block, key, {}, amount, {}});
  return *this;
}

M1Packet& M1Packet::Decrement(int block, const Bytes& key, int32_t amount) {
  entries_.push_back({Op::Decrement, block, key, {}, amount, {}});
  return *this;
}

Bytes M1Packet::ToBytes() const {
  Bytes out;
  for (const Entry& e : entries_) {
    out.push_back(static_cast<uint8_t>(e.op));
    if (e.op == Op::ForCard) {
      if (e.uid.size() != 4) throw std::invalid_argument("M1 packet: a card serial is 4 bytes");
      out.insert(out.end(), e.uid.begin(), e.uid.end());
      continue;
    }
    if (e.key.size() != 6 || e.block < 0 || e.block > 255) throw std::invalid_argument("M1 packet: bad block or key");
    out.push_back(static_cast<uint8_t>(e.block));
    out.insert(out.end(), e.key.begin(), e.key.end());
    if (e.op == Op::Write) {
      if (e.data.size() != 16) throw std::invalid_argument("M1 packet: a block is 16 bytes");
      out.insert(out.end(), e.data.begin(), e.data.end());
    } else if (e.op == Op::Increment || e.op == Op::Decrement) {
      // Going through unsigned gives a negative amount its two's complement bytes, low byte first:
      // -2 becomes FE FF FF FF.
      const uint32_t v = static_cast<uint32_t>(e.value);
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
  }
  // Must come before the resize, which would silently cut off a longer packet. A write takes
  // 1+1+6+16 = 24 bytes, so five fit (120) and a sixth does not (144).
  if (out.size() > kSize) throw std::length_error("M1 packet: more than 128 bytes");
  // The zero fill doubles as the end mark. Entries that fill all 128 bytes leave no room for one,
  // and Parse then stops at the end of the packet.
  out.resize(kSize, 0x00);
  return out;
}

// On false, entries may still hold those read before the fault, so callers should use them only
// after true.
bool M1Packet::Parse(const Bytes& packet, std::vector<Entry>& entries) {
  entries.clear();
  if (packet.size() != kSize) return false;
  std::size_t at = 0;
  const auto take = [&](std::size_t count, Bytes& out) {
    if (packet.size() - at < count) return false;
    out.assign(packet.begin() + static_cast<std::ptrdiff_t>(at), packet.begin() + static_cast<std::ptrdiff_t>(at + count));
    at += count;
    return true;
  };
  while (at < packet.size()) {
    Entry e;
    e.op = static_cast<Op>(packet[at++]);
    // Whatever follows the end mark is not looked at.
    if (e.op == Op::End) return true;
    if (e.op == Op::ForCard) {
      if (!take(4, e.uid)) return false;
      entries.push_back(e);
      continue;
    }
    if (e.op != Op::Read && e.op != Op::Write && e.op != Op::Increment && e.op != Op::Decrement) return false;
    Bytes block;
    if (!take(1, block) || !take(6, e.key)) return false;
    e.block = block[0];
    if (e.op == Op::Write && !take(16, e.data)) return false;
    if (e.op == Op::Increment || e.op == Op::Decrement) {
      Bytes v;
      if (!take(4, v)) return false;
      e.value = static_cast<int32_t>(static_cast<uint32_t>(v[0]) | static_cast<uint32_t>(v[1]) << 8 |
                                     static_cast<uint32_t>(v[2]) << 16 | static_cast<uint32_t>(v[3]) << 24);
    }
    entries.push_back(e);
  }
  return true;
}

}  // namespace sim
