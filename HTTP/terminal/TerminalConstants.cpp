/*
 * Reads the operator's terminal constants and normalises them to upper-case hex. A value of the
 * wrong length or with a single bad digit becomes "" as a whole, without affecting the other.
 */
#include "terminal/TerminalConstants.h"

#include <cctype>

#include "platform/settings/OperatorSettings.h"

namespace {

// `text` in upper case when it is exactly `digits` hex digits, else "".
std::string FixedHex(const std::string& text, std::size_t digits) {
  if (text.size() != digits) return {};
  std::string out;
  for (const char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace

TerminalConstants LoadTerminalConstants(const platform::OperatorSettings& settings) {
  TerminalConstants constants;
  constants.record = FixedHex(settings.GetOr("TerminalRecord", {}), 2 * 130);
  // Tested after the upper-casing, so a setting that begins with "6e80" passes too.
  if (!constants.record.starts_with("6E80")) constants.record.clear();
  constants.updatePattern = FixedHex(settings.GetOr("TerminalUpdatePattern", {}), 2 * 13);
  return constants;
}
