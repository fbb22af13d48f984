// The card-side runners of what the card server sends: a CPU command list, an
// M1 card script and a Shenzhen script. Each is checked whole before the
// first command goes out, so a malformed one sends nothing.
#include <vector>

#include "Ambrix/CommCity.h"
#include "Ambrix/CommonFunc.h"
#include "Ambrix/ControlGlobals.h"

namespace ambrix {
namespace {

constexpr int kCardCommandFailed = 840005;
constexpr int kMalformed = 850001;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The number in `count` characters from `at`: decimal (base 10) or hex
// (base 16); -1 when the text does not reach that far or holds another
// character.
long Number(const std::string& text, std::size_t at, std::size_t count, int base) {
  if (text.size() < at + count) return -1;
  long value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0 || digit >= base) return -1;
    value = value * base + digit;
  }
  return value;
}

bool IsHex(const std::string& text) {
  for (const char c : text)
    if (HexDigit(c) < 0) return false;
  return true;
}

// A card command's data: even-length hex whose byte count fits "%02X".
bool IsCommandData(const std::string& data) { return IsHex(data) && !HalfLenHex2(data).empty(); }

}  // namespace

bool CommCity::SplitApduList(const std::string& list, std::vector<std::string>& commands) {
  commands.clear();
  const long count = Number(list, 0, 2, 10);
  if (count < 0) return false;
  std::size_t at = 4;
  for (long i = 0; i < count; ++i) {
    const long length = Number(list, at, 2, 16);
    if (length < 0 || list.size() < at + 2 + static_cast<std::size_t>(length)) return false;
    commands.push_back(list.substr(at + 2, static_cast<std::size_t>(length)));
    if (!IsCommandData(commands.back())) return false;
    at += static_cast<std::size_t>(length) + 4;
  }
  return true;
}

namespace {

// The APDUs of a Shenzhen script: per APDU its length in characters (4 hex
// digits) and the APDU.
bool SplitSzScript(const std::string& script, std::vector<std::string>& apdus) {
  for (std::size_t at = 0; at < script.size();) {
    const long length = Number(script, at, 4, 16);
    if (length < 0 || script.size() < at + 4 + static_cast<std::size_t>(length)) return false;
    apdus.push_back(script.substr(at + 4, static_cast<std::size_t>(length)));
    if (!IsCommandData(apdus.back())) return false;
    at += static_cast<std::size_t>(length) + 4;
  }
  return true;
}

struct ScriptRecord {
  bool returned;    // flag "1": the answer goes back
  std::string command;
};

struct M1Script {
  std::string randomMark;  // characters 34-35
  std::string randomCommand;  // "" when the mark is "00"
  std::vector<ScriptRecord> records;
};

// Characters 0-1 the random block count (decimal), 34-35 the random mark,
// 36-37 the record count (decimal); records from 38: return flag, operation
// ("0" read, "1" write), data length (4 hex digits, characters), data.
bool ParseM1Script(const std::string& script, M1Script& out) {
  if (script.size() < 38) return false;
  out.randomMark = script.substr(34, 2);
  if (out.randomMark != "00") {
    const long blocks = Number(script, 0, 2, 10);
    const std::string count = blocks < 0 ? "" : IntHex2(static_cast<int>(blocks * 8));
    if (count.empty()) return false;  // more than 31 blocks do not fit the command
    out.randomCommand = "BC840000" + count;
  }
  const long records = Number(script, 36, 2, 10);
  if (records < 0) return false;
  std::size_t at = 38;
  for (long i = 0; i < records; ++i) {
    const long length = Number(script, at + 2, 4, 16);
    if (length < 0 || script.size() < at + 6 + static_cast<std::size_t>(length)) return false;
    const std::string data = script.substr(at + 6, static_cast<std::size_t>(length));
    const char operation = script[at + 1];
    if ((operation != '0' && operation != '1') || !IsCommandData(data)) return false;
    out.records.push_back({script[at] == '1', (operation == '0' ? "BCD0048B" : "BCD10484") + HalfLenHex2(data) + data});
    at += static_cast<std::size_t>(length) + 6;
  }
  return true;
}

}  // namespace

int CommCity::RunApduList(const std::string& list) {
  m_CmdRes.clear();
  std::vector<std::string> commands;
  if (!SplitApduList(list, commands)) return kMalformed;
  for (const std::string& command : commands) {
    std::string reply;
    if (!Send("BCB60000" + HalfLenHex2(command) + command, reply)) return kCardCommandFailed;
    m_CmdRes += reply;
  }
  return 0;
}

int CommCity::RunApduListAndReselect(const std::string& list) {
  if (const int result = RunApduList(list); result != 0) return result;
  std::string reply;
  Send("BCC7000000", reply);
  if (!Send("BC3600000100", reply) || !Send("BC74000000", reply)) return kCardCommandFailed;
  return ReadCPUCardNo();
}

int CommCity::RunM1Script(const std::string& script) {
  m_CmdRes = "01" + std::string(32, '0');
  M1Script parsed;
  if (!ParseM1Script(script, parsed)) return kMalformed;
  std::string reply;
  if (parsed.randomCommand.empty()) {
    m_CmdRes += "00";
  } else {
    if (!Send(parsed.randomCommand, reply)) return kCardCommandFailed;
    m_CmdRes += parsed.randomMark + reply.substr(0, reply.size() - 4);
  }
  int returned = 0;
  std::string answers;
  for (const ScriptRecord& record : parsed.records) {
    if (!Send(record.command, reply)) return kCardCommandFailed;
    if (!record.returned) continue;
    ++returned;
    const std::string answer = reply.substr(0, reply.size() - 4);
    answers += LenHex4(answer) + answer;
  }
  m_CmdRes += IntHex2(returned) + answers;
  return 0;
}

bool CommCity::RunSZScript(const std::string& script) {
  m_CmdRes.clear();
  std::vector<std::string> apdus;
  if (!SplitSzScript(script, apdus)) return false;
  for (const std::string& apdu : apdus) {
    std::string reply;
    if (!Send("BCB60000" + HalfLenHex2(apdu) + apdu, reply)) {
      // The "FF" card's terminal puts its own "BC" word at the end.
      const bool trailingWord =
          g_nCardType == 4 && reply.size() > 8 && reply.compare(reply.size() - 4, 2, "BC") == 0;
      if (!trailingWord) return false;
      reply.resize(reply.size() - 4);
      if (!reply.ends_with("9000")) return false;
    }
    if (reply.size() < 8) return false;  // a passing reply holds the header and a status word
    const std::string answer = reply.substr(4, reply.size() - 8);
    m_CmdRes += LenHex4(answer) + answer;
  }
  return true;
}

}  // namespace ambrix
