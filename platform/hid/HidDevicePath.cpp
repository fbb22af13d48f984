/*
 * Builds and takes apart the text path that names a HID device by its ids and its node. The parser
 * works on fixed positions, so it must change together with the format string of the builder.
 * Whether the node is a hidraw one is a separate test, left to the caller.
 */
#include "platform/hid/HidDevicePath.h"

#include <cstdio>
#include <string_view>

namespace platform::hid {
namespace {

// Upper-case digits are refused, matching the %04x of the builder; "b110" gives 0xB110. On failure
// `value` stays untouched.
bool ParseHex4(const std::string& text, std::size_t at, uint16_t& value) {
  if (at + 4 > text.size()) return false;
  unsigned result = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return false;
    result = result * 16 + digit;
  }
  value = static_cast<uint16_t>(result);
  return true;
}

}  // namespace

std::string MakeHidDevicePath(uint16_t vendorId, uint16_t productId, const std::string& node) {
  char ids[32];
  std::snprintf(ids, sizeof ids, "hid:vid_%04x&pid_%04x:", vendorId, productId);
  return ids + node;
}

bool ParseHidDevicePath(const std::string& path, uint16_t& vendorId, uint16_t& productId, std::string& node) {
  // hid:vid_XXXX&pid_XXXX:node
  constexpr std::string_view kPrefix = "hid:vid_";
  if (path.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  if (!ParseHex4(path, 8, vendorId)) return false;
  // The ids hold text positions 8-11 and 17-20. The hex check before this line proved at least 12
  // characters, without which compare() would throw.
  if (path.compare(12, 5, "&pid_") != 0) return false;
  if (!ParseHex4(path, 17, productId)) return false;
  if (path.size() < 22 || path[21] != ':') return false;
  node = path.substr(22);
  return !node.empty();
}

bool IsHidrawNode(const std::string& node) {
  constexpr std::string_view kPrefix = "/dev/hidraw";
  if (node.size() <= kPrefix.size() || node.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  for (std::size_t i = kPrefix.size(); i < node.size(); ++i)
    if (node[i] < '0' || node[i] > '9') return false;
  return true;
}

}  // namespace platform::hid
