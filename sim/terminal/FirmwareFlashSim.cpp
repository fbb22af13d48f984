/*
 * Plays a chip taking new firmware through either of two command sets, and holds the sender to the
 * order of steps. Process takes the lock, counts the command, answers with a planned failure if
 * one is set for that number, and otherwise routes by the first byte: 0xF0 to ListBPacket, the
 * rest to ListACommand. What earlier commands left in the members decides whether a later one is
 * accepted. Refusals go through Refuse, which keeps the first reason. The accessors take the same
 * lock, so results can be read while commands are running.
 */
#include "FirmwareFlashSim.h"

#include <algorithm>

namespace sim {
namespace {

const Bytes kOk{0x90, 0x00};
const Bytes kSecurity{0x69, 0x82};
const Bytes kWrongCode{0x63, 0xC0};
const Bytes kConditions{0x69, 0x85};
const Bytes kWrongData{0x6A, 0x80};
const Bytes kOutOfRange{0x6A, 0x86};
const Bytes kMemory{0x65, 0x81};
const Bytes kUnknown{0x6D, 0x00};

// An area is addressed from 0x8000 to 0xFFFF, and address 0x8000 is index 0 of its stored bytes.
constexpr uint32_t kAreaStart = 0x8000;
constexpr uint32_t kAreaSize = 0x8000;

// Neither helper checks bounds; the caller must have checked the command's length first.
uint32_t Be16(const Bytes& b, std::size_t at) { return (uint32_t{b[at]} << 8) | b[at + 1]; }
uint32_t Be32(const Bytes& b, std::size_t at) { return (Be16(b, at) << 16) | Be16(b, at + 2); }

// Takes the bits highest first, starting from 0xFFFF, with no final XOR. The ASCII text
// "123456789" gives 0x29B1, and no data gives 0xFFFF.
uint16_t Crc(const uint8_t* data, std::size_t length) {
  uint32_t crc = 0xFFFF;
  for (std::size_t i = 0; i < length; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool in = ((data[i] >> bit) & 1) != 0;
      const bool top = (crc & 0x8000) != 0;
      crc = (crc << 1) & 0xFFFF;
      if (in != top) crc ^= 0x1021;
    }
  }
  return static_cast<uint16_t>(crc);
}

}  // namespace

FirmwareFlashSim::FirmwareFlashSim(Bytes accessCode) : accessCode_(std::move(accessCode)) {
  for (int area : {0x00, 0x06, 0x08}) {
    flash_[area] = Bytes(kAreaSize, kOldContent);
    // Nothing counts as erased at the start, so a write before an erase is refused.
    erased_[area] = std::vector<bool>(kAreaSize, false);
  }
}

// `from` is an address, not an index: 0x8200 starts at byte 0x200. The range must lie inside the
// area, as nothing here checks it.
uint16_t FirmwareFlashSim::AreaCheck(const Bytes& area, uint16_t from, uint32_t length) {
  return Crc(area.data() + (from - kAreaStart), length);
}

Bytes FirmwareFlashSim::Process(const Bytes& command) {
  std::lock_guard lock(mutex_);
  ++received_;
  // Returns before any handler runs, so the planned failure counts as received but not as
  // accepted, and leaves FirstError alone.
  if (const auto failure = failures_.find(received_); failure != failures_.end()) return failure->second;
  Bytes reply = !command.empty() && command[0] == 0xF0 ? ListBPacket(command) : ListACommand(command);
  if (reply == kOk) ++accepted_;
  return reply;
}

Bytes FirmwareFlashSim::Refuse(const Bytes& command, const std::string& why, Bytes status) {
  // Runs under Process's lock, so received_ is still the number of the command being refused.
  if (firstError_.empty()) firstError_ = "command " + std::to_string(received_) + " " + ToHex(command) + ": " + why;
  return status;
}

Bytes FirmwareFlashSim::ListACommand(const Bytes& c) {
  // Five bytes are needed before the length byte c[4] can be read.
  if (c.size() < 5 || c[0] != 0x00) return Refuse(c, "not an ISO command", kUnknown);
  const uint8_t ins = c[1];
  const uint32_t address = Be16(c, 2);
  const std::size_t lc = c[4];
  // Area selection is left out here because it checks its exact form itself.
  if (ins != 0x50 && c.size() != 5 + lc) return Refuse(c, "length byte does not match", kWrongData);
  if (ins == 0x20) {
    if (lc != 8 || Bytes(c.begin() + 5, c.end()) != accessCode_) return Refuse(c, "wrong access code", kWrongCode);
    // Stays set from here on; a later wrong code is refused but does not close programming again.
    verified_ = true;
    return kOk;
  }
  if (!verified_) return Refuse(c, "programming not opened", kSecurity);
  if (ins == 0x50) {
    if (c.size() != 5 || c[2] != 0 || (c[3] != 0x00 && c[3] != 0x06 && c[3] != 0x08) || c[4] != 0)
      return Refuse(c, "bad area selection", kWrongData);
    // The selection holds for all following commands until another area is selected.
    area_ = c[3];
    return kOk;
  }
  if (area_ < 0) return Refuse(c, "no area selected", kConditions);
  Bytes& flash = flash_[area_];
  std::vector<bool>& erased = erased_[area_];
  // The end is exclusive: 0x80 bytes at 0xFF80 end at 0x10000 and just fit.
  const auto inArea = [&](uint32_t from, uint32_t count) {
    return from >= kAreaStart && from + count <= kAreaStart + kAreaSize;
  };
  switch (ins) {
    case 0x2E: {  // erase pages of 512 bytes
      if (lc != 2) return Refuse(c, "erase needs a page count", kWrongData);
      // 64 pages make 0x8000 bytes, the whole area.
      const uint32_t count = Be16(c, 5) * 512;
      if (count == 0 || !inArea(address, count)) return Refuse(c, "erase outside the area", kOutOfRange);
      for (uint32_t i = 0; i < count; ++i) {
        flash[address - kAreaStart + i] = 0xFF;
        // Erased state is kept apart from the content, so a byte written as 0xFF still counts as
        // written.
        erased[address - kAreaStart + i] = true;
      }
      return kOk;
    }
    case 0x58: {  // write into erased flash
      if (lc != 0x80 || address % 0x80 != 0 || !inArea(address, lc)) return Refuse(c, "bad write", kOutOfRange);
      // The whole block is checked before a byte changes, so a refused write leaves the flash as
      // it was.
      for (std::size_t i = 0; i < lc; ++i) {
        if (!erased[address - kAreaStart + i]) return Refuse(c, "write to flash not erased", kMemory);
      }
      for (std::size_t i = 0; i < lc; ++i) {
        flash[address - kAreaStart + i] = c[5 + i];
        // Each byte takes one write per erase; sending the same block twice is refused.
        erased[address - kAreaStart + i] = false;
      }
      return kOk;
    }
    case 0x5E: {  // check a range against the given value
      if (lc != 4) return Refuse(c, "check needs length and value", kWrongData);
      const uint32_t length = Be16(c, 5);
      if (length == 0 || !inArea(address, length)) return Refuse(c, "check outside the area", kOutOfRange);
      for (uint32_t i = 0; i < length; ++i) {
        if (erased[address - kAreaStart + i]) return Refuse(c, "check over flash never written", kMemory);
      }
      if (AreaCheck(flash, static_cast<uint16_t>(address), length) != Be16(c, 7))
        return Refuse(c, "check value differs", kMemory);
      // Only these exact ranges unlock the final writes. Area 06 is checked from 0x8200 to its
      // end, leaving out the 512-byte head that is written again later; area 00 is checked from
      // 0x8000 up to 0xBBFF.
      if (area_ == 0x06 && address == 0x8200 && length == 0x7E00) check06_ = true;
      if (area_ == 0x00 && address == 0x8000 && length == 0x3C00) check00_ = true;
      return kOk;
    }
    case 0x5C: {  // final writes, only once both areas checked
      if (!check06_ || !check00_) return Refuse(c, "final write before both checks", kConditions);
      if (area_ == 0x06) {
        if (lc != 0x80 || address < 0x8000 || address >= 0x8200 || address % 0x80 != 0)
          return Refuse(c, "bad final write", kOutOfRange);
        // Unlike the ordinary write, this one overwrites without asking for erased flash.
        std::copy(c.begin() + 5, c.end(), flash.begin() + (address - kAreaStart));
        // The head is four blocks of 0x80 bytes, taken in any order; address 0x8180 is block 3.
        head06_[(address - 0x8000) / 0x80] = true;
        return kOk;
      }
      // The marker is two data bytes, so the command is 7 bytes long. It is accepted only with
      // area 08 selected.
      if (area_ == 0x08 && address == 0x8000 && c.size() == 7 && c[5] == 0xA5 && c[6] == 0x5A) {
        for (bool written : head06_) {
          if (!written) return Refuse(c, "marker before the head of area 06", kConditions);
        }
        flash[0] = 0xA5;
        flash[1] = 0x5A;
        marker_ = true;
        return kOk;
      }
      return Refuse(c, "bad final write", kWrongData);
    }
    default:
      return Refuse(c, "unknown instruction", kUnknown);
  }
}

Bytes FirmwareFlashSim::ListBPacket(const Bytes& c) {
  if (finished_) return Refuse(c, "packet after finish", kConditions);
  // The finishing packet is the one that carries a zero byte after its empty body.
  if (c.size() >= 2 && c[1] == 0x08) {
    // Its length byte is 0 yet a sixth byte follows, so the general length check below would
    // refuse it; that is why it is handled first.
    if (c != Bytes{0xF0, 0x08, 0x00, 0x00, 0x00, 0x00}) return Refuse(c, "bad finish", kWrongData);
    finished_ = true;
    // A finish without a passed verify or without the 0x0A value is still accepted, but the list
    // does not count as complete.
    completeB_ = verifiedB_ && value0A_.has_value();
    return kOk;
  }
  if (c.size() < 5 || c.size() != 5u + c[4]) return Refuse(c, "packet length does not match", kWrongData);
  const uint8_t code = c[1];
  const uint32_t check = Be16(c, 2);
  const std::size_t body = c[4];
  switch (code) {
    case 0x04:
      if (body != 8 || check != 0) return Refuse(c, "bad begin", kWrongData);
      start_ = Be32(c, 5);
      end_ = Be32(c, 9);
      if (start_ != 0x8000 || end_ <= start_) return Refuse(c, "bad range", kOutOfRange);
      begun_ = true;
      // A new begin throws away the data gathered so far.
      image_.clear();
      return kOk;
    case 0x06: {
      if (!begun_) return Refuse(c, "data before begin", kConditions);
      // Four address bytes and 1 to 248 data bytes.
      if (body < 5 || body > 4 + 248) return Refuse(c, "bad data length", kWrongData);
      // Data must follow on without gaps: after 248 bytes from 0x8000 the next address is 0x80F8.
      // A repeated or skipped packet is refused.
      if (Be32(c, 5) != start_ + image_.size()) return Refuse(c, "address out of sequence", kOutOfRange);
      uint8_t x = 0;
      // Covers the data only, which starts after five header and four address bytes.
      for (std::size_t i = 9; i < c.size(); ++i) x ^= c[i];
      if (check != x) return Refuse(c, "XOR differs", kMemory);
      // end_ is exclusive: for 0x8000 to 0x8100, a first packet of 248 bytes leaves room for 8
      // more.
      if (start_ + image_.size() + (body - 4) > end_) return Refuse(c, "data past the end", kOutOfRange);
      image_.insert(image_.end(), c.begin() + 9, c.end());
      return kOk;
    }
    case 0x0C:
      if (body != 8) return Refuse(c, "bad verify", kWrongData);
      // The verify must name the begun range by start and length, and the image must already fill
      // it.
      if (Be32(c, 5) != start_ || Be32(c, 9) != end_ - start_ || image_.size() != end_ - start_)
        return Refuse(c, "verify of another range", kOutOfRange);
      if (Crc(image_.data(), image_.size()) != check) return Refuse(c, "CRC differs", kMemory);
      verifiedB_ = true;
      return kOk;
    case 0x0A:
      if (body != 4 || check != 0) return Refuse(c, "bad 0A packet", kWrongData);
      // Accepted at any point before the finish; a later value replaces an earlier one.
      value0A_ = Be32(c, 5);
      return kOk;
    default:
      return Refuse(c, "unknown packet", kUnknown);
  }
}

Bytes FirmwareFlashSim::Area(uint8_t area) const {
  std::lock_guard lock(mutex_);
  // Looked up with find, so an unknown area gives an empty result and adds no entry.
  const auto it = flash_.find(area);
  return it == flash_.end() ? Bytes{} : it->second;
}

bool FirmwareFlashSim::ListAComplete() const {
  std::lock_guard lock(mutex_);
  return marker_;
}

Bytes FirmwareFlashSim::ImageB() const {
  std::lock_guard lock(mutex_);
  return image_;
}

std::optional<uint32_t> FirmwareFlashSim::Value0A() const {
  std::lock_guard lock(mutex_);
  return value0A_;
}

bool FirmwareFlashSim::ListBComplete() const {
  std::lock_guard lock(mutex_);
  return completeB_;
}

bool FirmwareFlashSim::Finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

std::string FirmwareFlashSim::FirstError() const {
  std::lock_guard lock(mutex_);
  return firstError_;
}

std::size_t FirmwareFlashSim::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void FirmwareFlashSim::FailCommand(std::size_t position, Bytes status) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier status for the same position. A position already passed has no effect, as
  // the count only rises.
  failures_[position] = std::move(status);
}

std::size_t FirmwareFlashSim::Accepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

}  // namespace sim
