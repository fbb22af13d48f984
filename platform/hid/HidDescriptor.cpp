/*
 * Walks a report descriptor item by item, keeping the current global settings and adding size
 * times count bits for each input, output or feature item. Sums are kept per kind and report id,
 * and at the end the largest sum of each kind becomes a byte length. For example, the bytes 75 08
 * 95 40 81 02 set size 8 and count 64, then declare an input of 512 bits, giving length 65.
 */
#include "platform/hid/HidDescriptor.h"

#include <algorithm>
#include <map>
#include <vector>

namespace platform::hid {
namespace {

enum ItemType { kMain = 0, kGlobal = 1, kLocal = 2 };
enum MainTag { kInput = 8, kOutput = 9, kFeature = 11 };
enum GlobalTag { kReportSize = 7, kReportId = 8, kReportCount = 9, kPush = 10, kPop = 11 };

// Settings that stay in force for later main items until changed; Push and Pop save and restore
// them as a unit.
struct Globals {
  uint32_t reportSize = 0;
  uint32_t reportCount = 0;
  uint32_t reportId = 0;
};

int LengthOf(const std::map<uint32_t, uint64_t>& bitsById) {
  uint64_t largest = 0;
  for (const auto& [id, bits] : bitsById) largest = std::max(largest, bits);
  if (largest == 0) return 0;
  // Rounds up to whole bytes, then adds the id byte: 12 bits give 1 + 1 + 1 = 3. Dividing first
  // avoids the overflow that adding 7 to a saturated sum would cause.
  const uint64_t bytes = largest / 8 + (largest % 8 != 0) + 1;
  return bytes > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(bytes);
}

}  // namespace

HidCaps ParseReportDescriptor(const uint8_t* descriptor, std::size_t length) {
  HidCaps caps;
  // Keyed by report id, since each id is a report of its own; items before any id count under 0.
  std::map<uint32_t, uint64_t> bits[3];  // input, output, feature
  Globals globals;
  std::vector<Globals> stack;
  std::size_t at = 0;
  while (at < length) {
    const uint8_t prefix = descriptor[at];
    // Must be tested before the short form, which would read this prefix as an item with two data
    // bytes.
    if (prefix == 0xFE) {  // long item: size, tag, data
      if (at + 1 >= length) break;
      // Three header bytes plus the data; a size running past the end simply ends the loop.
      at += 3 + descriptor[at + 1];
      continue;
    }
    // Size code 3 means four bytes, not three.
    static const std::size_t kSizes[4] = {0, 1, 2, 4};
    const std::size_t size = kSizes[prefix & 3];
    if (at + 1 + size > length) break;
    uint32_t data = 0;
    // Item data is little-endian: 00 01 is 256.
    for (std::size_t i = 0; i < size; ++i) data |= static_cast<uint32_t>(descriptor[at + 1 + i]) << (8 * i);
    const int type = (prefix >> 2) & 3;
    const int tag = prefix >> 4;
    if (type == kMain && (tag == kInput || tag == kOutput || tag == kFeature)) {
      const int kind = tag == kInput ? 0 : tag == kOutput ? 1 : 2;
      // A 32-bit size times a 32-bit count fits 64 bits; the running sum
      // saturates, so a device lying about its sizes cannot wrap it small.
      const uint64_t add = static_cast<uint64_t>(globals.reportSize) * globals.reportCount;
      uint64_t& sum = bits[kind][globals.reportId];
      sum = add > UINT64_MAX - sum ? UINT64_MAX : sum + add;
    } else if (type == kGlobal) {
      switch (tag) {
        case kReportSize: globals.reportSize = data; break;
        case kReportCount: globals.reportCount = data; break;
        case kReportId:
          globals.reportId = data;
          // Stays set even if a later Pop restores settings without an id.
          caps.numberedReports = true;
          break;
        case kPush: stack.push_back(globals); break;
        case kPop:
          // A Pop without a matching Push is ignored and keeps the current settings.
          if (!stack.empty()) {
            globals = stack.back();
            stack.pop_back();
          }
          break;
        default: break;
      }
    }
    at += 1 + size;
  }
  caps.inputLength = LengthOf(bits[0]);
  caps.outputLength = LengthOf(bits[1]);
  caps.featureLength = LengthOf(bits[2]);
  return caps;
}

}  // namespace platform::hid
