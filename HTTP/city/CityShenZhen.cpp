/*
 * Runs card commands that the front-end sends as a script in m_LoadData, and takes card number,
 * amount and balances from fixed positions there instead of cutting card replies. SZExecuteScript
 * has SplitScript check the whole script before the first command goes out, then collects the
 * replies in m_CardData. The methods expect different layouts of m_LoadData, so it must hold the
 * matching front-end data at the call.
 */
#include "city/CityShenZhen.h"

#include "city/CardReplies.h"
#include "city/CityCardSteps.h"
#include "terminal/MyRunTimeError.h"
#include "terminal/PosTerminal.h"

using namespace city_steps;

namespace {

// A script may only pass commands through to the card, and only so many.
const std::string kPassThrough = "BCB60000";
constexpr std::size_t kMaxCommands = 64;
constexpr std::size_t kHeader = 18;

// The text must already be hex, or stoul could throw. Length 07 requires 8 + 2 + 14 = 24
// characters, and a zero length is refused.
bool IsPassThrough(const std::string& command) {
  if (command.size() < kPassThrough.size() + 2 || command.compare(0, kPassThrough.size(), kPassThrough) != 0)
    return false;
  const std::size_t lc = std::stoul(command.substr(kPassThrough.size(), 2), nullptr, 16);
  return lc > 0 && command.size() == kPassThrough.size() + 2 + 2 * lc;
}

}  // namespace

bool CityShenZhen::SplitScript(const std::string& script, std::vector<std::string>& commands) {
  commands.clear();
  std::string rest = script;
  while (!rest.empty()) {
    if (rest.compare(0, 3, "COM") != 0) return false;
    // COM cannot occur inside a valid command, as O and M are not hex digits; the search from 1
    // skips the current mark.
    const std::size_t next = rest.find("COM", 1);
    std::string command = rest.substr(3, next == std::string::npos ? std::string::npos : next - 3);
    rest = next == std::string::npos ? std::string() : rest.substr(next);
    if (command.empty() || command.size() % 2 != 0) return false;
    if (!IsHexOfLength(command, command.size()) || !IsPassThrough(command)) return false;
    if (commands.size() == kMaxCommands) return false;
    commands.push_back(std::move(command));
  }
  return true;
}

void CityShenZhen::SZExecuteScript() {
  if (m_LoadData.size() < kHeader) throw MyRunTimeError(850001);
  m_CardData = "0000" + m_LoadData.substr(0, kHeader);
  std::vector<std::string> commands;
  if (!SplitScript(m_LoadData.substr(kHeader), commands)) throw MyRunTimeError(850001);
  PosTerminal& pos = ThePosTerminal();
  for (const std::string& command : commands) {
    std::string reply;
    bool ok = pos.SendCmd(command, reply);
    if (!ok && g_nCardKind == 4) {
      // For kind 4, a reply ending in 9000 and a 4-character BC status loses that status and then
      // counts as success.
      if (reply.size() > 8 && reply.compare(reply.size() - 4, 2, "BC") == 0) reply.resize(reply.size() - 4);
      ok = reply.size() >= 4 && reply.compare(reply.size() - 4, 4, "9000") == 0;
    } else if (!ok && g_nCardKind != 1) {
      ok = true;
    }
    if (ok) {
      m_CardData += "data" + WithoutStatus(reply);
      continue;
    }
    m_CardData += "data" + reply;
    // The start of m_CardData is 4 + 18 = 22 characters, so FFFF replaces the last four of the
    // header, at 18 to 21.
    m_CardData.replace(18, 4, "FFFF");
    if (m_bLoadGranted) ReportCardError(reply, command);
    return;
  }
}

void CityShenZhen::GetCPUCardInfo() {
  if (m_LoadData.size() < 21) throw MyRunTimeError(850001);
  m_CardNo = m_LoadData.substr(0, 9) + Blanks(11);
  m_Blance = m_LoadData.substr(13, 8);
}

void CityShenZhen::CPULoad() {
  // The last field ends at 49 + 8 = 57.
  if (m_LoadData.size() < 57) throw MyRunTimeError(850001);
  m_CardNo = m_LoadData.substr(22, 9) + Blanks(11);
  m_Amt = m_LoadData.substr(33, 8);
  m_Blance = m_LoadData.substr(41, 8);
  m_afterBlance = m_LoadData.substr(49, 8);
}
