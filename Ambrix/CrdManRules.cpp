/*
 * Splits, classifies and joins the command texts, with no state kept between calls.
 * SplitPageCommands and JoinAnswers use the same mark, so the page reads answers in the form in
 * which it sent commands.
 */
#include "Ambrix/CrdManRules.h"

#include <string_view>

namespace ambrix {
namespace {

constexpr std::string_view kMark = "COM";

// Upper case is enough, because SplitPageCommands raises the letters first.
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool IsCommand(std::string_view command) {
  if (command.empty() || command.size() % 2 != 0 || command.size() > 2 * kMaxPageCommandBytes) return false;
  for (const char c : command)
    if (!IsHex(c)) return false;
  return true;
}

}  // namespace

bool SplitPageCommands(const std::string& text, std::vector<std::string>& commands) {
  commands.clear();
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::string_view rest(upper);
  if (!rest.starts_with(kMark)) return false;
  std::vector<std::string> found;
  while (!rest.empty()) {
    // Each pass starts with `rest` at a mark. "COM00A4COMBCC7" gives "00A4", then "BCC7"; a mark
    // at the very end gives an empty command and fails.
    rest.remove_prefix(kMark.size());
    const std::size_t next = rest.find(kMark);
    // For the last command `next` is npos, and substr takes all that is left.
    const std::string_view command = rest.substr(0, next);
    // A hex command never holds "COM": anything else between the marks is no command.
    if (!IsCommand(command) || found.size() == kMaxPageCommands) return false;
    found.emplace_back(command);
    rest.remove_prefix(command.size());
  }
  // Handed over only on success, so a failure leaves `commands` empty.
  commands = std::move(found);
  return true;
}

bool IsDisplayCommand(const std::string& command) {
  for (const char* prefix : {"BFDC", "BFDD", "BFDE", "BFDF"})
    if (command.starts_with(prefix)) return true;
  return false;
}

std::string JoinAnswers(const std::vector<std::string>& answers) {
  std::string joined;
  for (const std::string& answer : answers) {
    joined.append(kMark);
    joined.append(answer);
    if (joined.size() >= kOutputLimit) break;
  }
  if (joined.size() > kOutputLimit) joined.resize(kOutputLimit);
  return joined;
}

int FindCardResult(const std::string& searchReply) {
  if (searchReply.size() < 6) return -3;
  // A reply ending in "089000" gives "08" and so 2. The comparison is case-sensitive: "ff" would
  // give 1.
  const std::string type = searchReply.substr(searchReply.size() - 6, 2);
  for (const char* m1 : {"08", "18", "88", "09", "00", "04"})
    if (type == m1) return 2;
  if (type == "FF") return 4;
  if (type == "FE") return 5;
  return 1;
}

}  // namespace ambrix
