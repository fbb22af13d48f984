#pragma once
// Constants of the terminal maker that the operator supplies in the settings:
//   TerminalRecord         the 130-byte record written at every connect
//                          (260 hex digits: tag 6E, length 80, 128 bytes)
//   TerminalUpdatePattern  the 13-byte command that switches a type "4"
//                          terminal into its update mode (26 hex digits)
#include <string>

namespace platform {
class OperatorSettings;
}

struct TerminalConstants {
  std::string record;         // upper-case hex, or "" when missing or malformed
  std::string updatePattern;  // upper-case hex, or "" when missing or malformed
};

TerminalConstants LoadTerminalConstants(const platform::OperatorSettings& settings);
