/*
 * Simulates a memory card as an array of 16-byte blocks. TerminalCardCommand logs a command, lets
 * an armed fault answer first, replies directly to search, activation and random requests, and
 * hands block commands to BlockRead or RunPacket. Both compare the supplied key with the one in
 * the sector trailer before they touch a block. One mutex guards blocks, fault and log: the public
 * methods that use these take it, while the private helpers expect it held and must not lock it
 * again, since it is not recursive.
 */
#include "MifareClassicCard.h"

#include <stdexcept>

#include "M1Packet.h"

namespace sim {
namespace {

const Bytes kOk = {0x90, 0x00};
const Bytes kWrongKey = {0x69, 0x82};
const Bytes kBadBlock = {0x6A, 0x83};
const Bytes kMalformed = {0x6A, 0x80};
const Bytes kNotValue = {0x69, 0x85};
const Bytes kNoActivation = {0x6A, 0x81};

bool Begins(const Bytes& bytes, const std::string& hex) {
  const Bytes head = FromHex(hex);
  return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

// Integer division finds the sector's first block, and its last one is the trailer: block 9 gives
// 9 / 4 * 4 + 3 = 11.
int TrailerOf(int block) { return block / 4 * 4 + 3; }

Bytes WithOk(Bytes bytes) {
  bytes.insert(bytes.end(), kOk.begin(), kOk.end());
  return bytes;
}

}  // namespace

// The random generator has a fixed seed, so a newly made card gives the same sequence on each run.
MifareClassicCard::MifareClassicCard(Bytes uid, uint8_t type)
    : uid_(std::move(uid)), type_(type), blocks_(kBlocks, Bytes(16, 0x00)), random_(0x4D31) {
  if (uid_.size() != 4) throw std::invalid_argument("MIFARE Classic: the serial is 4 bytes");
  for (int sector = 0; sector < kSectors; ++sector) {
    // A trailer is 6 + 4 + 6 bytes; the first six are the key that KeyOk compares.
    Bytes trailer(6, 0xFF);
    trailer.insert(trailer.end(), {0xFF, 0x07, 0x80, 0x69});
    trailer.insert(trailer.end(), 6, 0xFF);
    blocks_[4 * sector + 3] = trailer;
  }
  Bytes block0(uid_);
  // The check byte is the XOR of the serial: 01 02 03 04 gives 04.
  block0.push_back(uid_[0] ^ uid_[1] ^ uid_[2] ^ uid_[3]);
  block0.push_back(type_);
  block0.resize(16, 0x00);
  blocks_[0] = block0;
}

void MifareClassicCard::SetKeyA(int sector, const Bytes& key) {
  if (sector < 0 || sector >= kSectors || key.size() != 6) throw std::invalid_argument("MIFARE Classic: bad key");
  std::lock_guard lock(mutex_);
  // Replaces only the first six bytes of the trailer; the other ten stay.
  std::copy(key.begin(), key.end(), blocks_[4 * sector + 3].begin());
}

void MifareClassicCard::SetBlock(int block, const Bytes& data16) {
  if (block < 0 || block >= kBlocks || data16.size() != 16) throw std::invalid_argument("MIFARE Classic: bad block");
  std::lock_guard lock(mutex_);
  // Trailers are accepted too: setting block 7 also replaces the key that blocks 4 to 7 are
  // checked against.
  blocks_[block] = data16;
}

// Value 5 with address 4 gives 05 00 00 00, FA FF FF FF, 05 00 00 00, 04 FB 04 FB.
Bytes MifareClassicCard::ValueBlock(int32_t value, uint8_t address) {
  const uint32_t v = static_cast<uint32_t>(value);
  Bytes block;
  for (int copy = 0; copy < 3; ++copy)
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>((copy == 1 ? ~v : v) >> (8 * i)));
  block.insert(block.end(), {address, static_cast<uint8_t>(~address), address, static_cast<uint8_t>(~address)});
  return block;
}

void MifareClassicCard::SetValue(int block, int32_t value, uint8_t address) {
  // SetBlock takes the lock, so taking it here as well would deadlock.
  SetBlock(block, ValueBlock(value, address));
}

Bytes MifareClassicCard::Block(int block) const {
  std::lock_guard lock(mutex_);
  // A negative block turns into a huge index, so at() throws std::out_of_range for it as for one
  // past the end.
  return blocks_.at(static_cast<std::size_t>(block));
}

std::optional<int32_t> MifareClassicCard::Value(int block) const {
  std::lock_guard lock(mutex_);
  return ValueLocked(block);
}

// Needs mutex_ held. Gives no value for a trailer or when the three copies or the address bytes
// disagree; a block of zeros is therefore not a value block, since its middle copy is not the
// complement.
std::optional<int32_t> MifareClassicCard::ValueLocked(int block) const {
  if (block < 0 || block >= kBlocks || block % 4 == 3) return std::nullopt;
  const Bytes& b = blocks_[block];
  uint32_t v[3] = {};
  for (int copy = 0; copy < 3; ++copy)
    for (int i = 0; i < 4; ++i) v[copy] |= static_cast<uint32_t>(b[4 * copy + i]) << (8 * i);
  if (v[0] != v[2] || v[0] != ~v[1] || b[12] != b[14] || b[13] != b[15] || b[12] != static_cast<uint8_t>(~b[13]))
    return std::nullopt;
  return static_cast<int32_t>(v[0]);
}

std::vector<std::string> MifareClassicCard::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

// Holds one fault at a time: a second call before the first has fired replaces it.
void MifareClassicCard::FailNext(const std::string& commandPrefix, Bytes reply) {
  std::lock_guard lock(mutex_);
  failPrefix_ = commandPrefix;
  failReply_ = std::move(reply);
}

Bytes MifareClassicCard::Apdu(const Bytes&) { return {0x6E, 0x00}; }  // no ISO 7816 layer

bool MifareClassicCard::KeyOk(int block, const Bytes& key) const {
  const Bytes& trailer = blocks_[TrailerOf(block)];
  return key.size() == 6 && std::equal(key.begin(), key.end(), trailer.begin());
}

std::optional<Bytes> MifareClassicCard::TerminalCardCommand(const Bytes& command) {
  std::lock_guard lock(mutex_);
  // Logged before any decision, so faulted, malformed and unknown commands show up in Received
  // too.
  received_.push_back(ToHex(command));
  if (failReply_ && Begins(command, failPrefix_)) {
    Bytes reply = std::move(*failReply_);
    // Moving the reply out leaves the optional engaged, so without this reset the fault would fire
    // again.
    failReply_.reset();
    return reply;
  }
  if (command == FromHex("BC3600000100")) {
    Bytes reply = {0x0A, 0x00};
    reply.insert(reply.end(), uid_.begin(), uid_.end());
    reply.push_back(type_);
    return WithOk(reply);
  }
  if (command == FromHex("BC74000000")) return kNoActivation;
  if (command.size() == 5 && Begins(command, "BC840000")) {
    Bytes random(command[4]);
    for (uint8_t& b : random) b = static_cast<uint8_t>(random_());
    return WithOk(random);
  }
  // Guards the read of the length byte below; no value means this card does not know the command.
  if (command.size() < 5) return std::nullopt;
  const std::size_t lc = command[4];
  if (Begins(command, "BCD00000") || Begins(command, "BCD0008B")) {
    // Each block asked for takes eight bytes, a two-byte block number and a six-byte key, so the
    // length must be a nonzero multiple of 8.
    if (command.size() != 5 + lc || lc == 0 || lc % 8 != 0) return kMalformed;
    return BlockRead(command, lc);
  }
  if (Begins(command, "BCD0048B80") || Begins(command, "BCD0040080") || Begins(command, "BCD1048480")) {
    if (command.size() != 5 + M1Packet::kSize) return kMalformed;
    return RunPacket(Bytes(command.begin() + 5, command.end()));
  }
  return std::nullopt;
}

// All or nothing: a bad block or key part-way returns its status alone, and the data gathered so
// far is dropped.
Bytes MifareClassicCard::BlockRead(const Bytes& command, std::size_t lc) {
  Bytes data;
  for (std::size_t at = 5; at < 5 + lc; at += 8) {
    const int block = command[at] << 8 | command[at + 1];
    if (block >= kBlocks) return kBadBlock;
    if (!KeyOk(block, Bytes(command.begin() + static_cast<std::ptrdiff_t>(at + 2),
                            command.begin() + static_cast<std::ptrdiff_t>(at + 8))))
      return kWrongKey;
    data.insert(data.end(), blocks_[block].begin(), blocks_[block].end());
  }
  return WithOk(data);
}

// Entries run in order; one that fails ends the operation, and the blocks
// written before it stay written, as on a real card.
Bytes MifareClassicCard::RunPacket(const Bytes& packet) {
  std::vector<M1Packet::Entry> entries;
  // The whole packet is parsed before anything runs, so a malformed one changes no block.
  if (!M1Packet::Parse(packet, entries)) return kMalformed;
  Bytes data;
  for (const M1Packet::Entry& e : entries) {
    if (e.op == M1Packet::Op::ForCard) {
      // Protects only the entries after it, so it belongs first in a packet: writes placed ahead
      // of a mismatch have already happened.
      if (e.uid != uid_) return kMalformed;
      continue;
    }
    if (e.block >= kBlocks) return kBadBlock;
    if (!KeyOk(e.block, e.key)) return kWrongKey;
    switch (e.op) {
      case M1Packet::Op::Read:
        data.insert(data.end(), blocks_[e.block].begin(), blocks_[e.block].end());
        break;
      case M1Packet::Op::Write:
        // If this is a trailer, later entries for the same sector are checked against the new key.
        blocks_[e.block] = e.data;
        break;
      default: {
        const std::optional<int32_t> value = ValueLocked(e.block);
        // 64 bits keep the sum, and the negation of INT32_MIN, from overflowing. The 0 for a
        // missing value is never stored, as the next test refuses that case. Taking 150 from 100
        // gives -50 and is refused too.
        const int64_t next =
            static_cast<int64_t>(value.value_or(0)) + (e.op == M1Packet::Op::Increment ? e.value : -int64_t{e.value});
        if (!value || next < 0 || next > INT32_MAX) return kNotValue;
        // Keeps the address byte the block already had.
        blocks_[e.block] = ValueBlock(static_cast<int32_t>(next), blocks_[e.block][12]);
      }
    }
  }
  return WithOk(data);
}

}  // namespace sim
