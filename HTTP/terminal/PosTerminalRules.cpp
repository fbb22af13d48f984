/*
 * Cuts fields out of terminal replies, judges replies and versions, and builds command and failure
 * texts. The functions work on their arguments alone and keep no state, so they need no lock.
 */
#include "terminal/PosTerminalRules.h"

#include <cstdio>

namespace {

constexpr std::size_t kIdentificationLength = 44;

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Stops at the first character that is not a digit: "12A" gives 12 and "A10" gives 0.
int LeadingDecimal(const std::string& text) {
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<PosIdentification> ParseIdentification(const std::string& reply) {
  if (reply.size() < kIdentificationLength) return std::nullopt;
  PosIdentification id;
  id.type = reply.substr(19, 1);
  id.version = reply.substr(16, 3);
  // In a 44-character reply this takes offsets 28 to 39, right before the four digits of the
  // status word.
  id.posid = reply.substr(reply.size() - 16, 12);
  return id;
}

bool ReplyPasses(const std::string& command, const std::string& reply) {
  if (command.starts_with("BCB60000")) return reply.size() >= 8 && EndsWith(reply, "90009000");
  return reply.size() >= 4 && EndsWith(reply, "9000");
}

std::string TransportFailureReply(int32_t status) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", static_cast<uint32_t>(status));
  return std::string("FFFF") + hex;
}

bool IsOldVersion(const std::string& type, const std::string& version) {
  if (type == "2") return false;
  if (type == "4") return LeadingDecimal(version) < 111;
  return version.starts_with("FF") || LeadingDecimal(version) < 130;
}

std::optional<std::string> AmountCommand(const std::string& prefix, const std::string& cents) {
  if (cents.size() != 8) return std::nullopt;
  // Both forms add six digits to the prefix: "-0001234" gives "FF1234" and "00012345" gives
  // "012345".
  if (cents[0] == '-') return prefix + "FF" + cents.substr(4, 4);
  return prefix + cents.substr(2, 6);
}

int PosStatusCode(const PosFlags& flags) {
  // A reader that was found outranks the service flags, so those matter only when the search came
  // back empty.
  if (flags.hasReader) {
    if (!flags.initSuccess) return 830002;
    if (!flags.inWork) return 830003;
    return 0;
  }
  if (!flags.serviceRunning) return 820001;
  if (!flags.resOk) return 820002;
  return 830001;
}
