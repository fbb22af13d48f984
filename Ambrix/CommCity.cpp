/*
 * Supplies the steps from which the city classes build their card reads, and the terminal's
 * balance and amount display. A CPU read selects a directory, reads a file and cuts values out of
 * the reply at fixed character offsets; an M1 read does the same with blocks. Each step returns 0
 * or a code, and callers stop at the first code that is not 0.
 */
#include "Ambrix/CommCity.h"

#include "Ambrix/CommonFunc.h"
#include "Ambrix/PosTerminal.h"

namespace ambrix {
namespace {

constexpr int kCityUnsupported = 840002;
constexpr int kOtherCity = 840003;
constexpr int kCardCommandFailed = 840005;
constexpr int kReplyTooShort = 850002;
constexpr std::size_t kBlockDigits = 32;

}  // namespace

// A city that does not override one of these refuses that kind of card with 840002.
int CommCity::ReadM1Card() { return kCityUnsupported; }
int CommCity::GetCPUCardInfo() { return kCityUnsupported; }
int CommCity::ReadCPUCardNo() { return kCityUnsupported; }
std::string CommCity::GetCardNo() { return m_CardNo; }

void CommCity::ShowBalanceBefore() {
  PosTerminal& terminal = ThePosTerminal();
  terminal.ClearBalance();
  terminal.ShowBalance(m_Blance);
}

void CommCity::ShowAmount() {
  PosTerminal& terminal = ThePosTerminal();
  terminal.ClearAmount();
  terminal.ShowAmount(m_Amt);
}

void CommCity::ShowBalanceAfter() {
  PosTerminal& terminal = ThePosTerminal();
  terminal.ClearBalance();
  terminal.ShowBalance(m_afterBlance);
}

bool CommCity::Send(const std::string& command, std::string& reply) { return ThePosTerminal().SendCmd(command, reply); }

bool CommCity::Cut(const std::string& reply, std::size_t from, std::size_t count, std::string& out) {
  // Tested first because substr would throw past the end or quietly return fewer characters; on
  // false, out is untouched.
  if (reply.size() < from + count) return false;
  out = reply.substr(from, count);
  return true;
}

bool CommCity::CardAnswer(const std::string& reply, std::string& answer) {
  if (reply.size() < 12) return false;
  // 12 is the 4 leading plus 8 trailing characters: a 20-character reply yields the 8 from index
  // 4, and one of exactly 12 yields an empty answer that still counts as success.
  answer = reply.substr(4, reply.size() - 12);
  return true;
}

int CommCity::CheckCity(const std::string& reply, std::size_t at) const {
  std::string prefix;
  if (!Cut(reply, at, 4, prefix)) return kReplyTooShort;
  return prefix == m_CityPrefix ? 0 : kOtherCity;
}

int CommCity::ReadFile05(std::string& reply) {
  if (!Send("BCB600000700A40000023F00", reply)) return kCardCommandFailed;
  // Overwrites the SELECT reply, so the caller gets the file's reply, still with its framing;
  // offsets such as 8 and 20 count from that framing.
  if (!Send("BCB600000500B0850000", reply)) return kCardCommandFailed;
  return 0;
}

int CommCity::KeepFile05(const std::string& reply) { return CardAnswer(reply, m_05File) ? 0 : kReplyTooShort; }

int CommCity::ReadFile15() {
  std::string reply;
  if (!Send("BCB600000700A40000023F01", reply)) return kCardCommandFailed;
  if (!Send("BCB600000500B0950000", reply)) return kCardCommandFailed;
  return CardAnswer(reply, m_15File) ? 0 : kReplyTooShort;
}

int CommCity::CommonCPUCardInfo() {
  // The card read goes first, and a card it refuses is not asked for its balance.
  if (const int result = ReadCPUCardNo(); result != 0) return result;
  return ReadBalance(m_Blance);
}

int CommCity::TakeCardNo(const std::string& reply, std::size_t at) {
  return Cut(reply, at, 16, m_CardNo) ? 0 : kReplyTooShort;
}

int CommCity::TakeSplitCardNo(const std::string& reply) {
  std::string head;
  std::string value;
  // Both pieces are cut before m_CardNo changes, so a short reply cannot leave half a number.
  if (!Cut(reply, 20, 8, head) || !Cut(reply, 28, 8, value)) return kReplyTooShort;
  const std::string decimal = HexToDec8(value);
  if (decimal.empty()) return kReplyTooShort;  // no 8-digit number
  m_CardNo = head + decimal;
  return 0;
}

int CommCity::ReadBlocks(const std::string& command, int blocks, std::string& reply) {
  if (!Send(command, reply)) return kCardCommandFailed;
  // Three blocks need 3 * 32 + 4 = 100 characters, the 4 being the status word.
  return reply.size() >= blocks * kBlockDigits + 4 ? 0 : kReplyTooShort;
}

int CommCity::ReadBlockImage(const std::string& command) {
  std::string reply;
  if (!Send(command, reply)) return kCardCommandFailed;
  m_CardData = reply.substr(0, reply.size() - 4);  // a passing reply ends in its status word
  return 0;
}

int CommCity::ReadM1SectorZero() {
  // The key stays in m_M1Key after the read, for later users of the object.
  m_M1Key = kMadKey;
  const std::string& k = m_M1Key;
  std::string reply;
  if (const int r = ReadBlocks("BCD00000180000" + k + "0001" + k + "0002" + k, 3, reply); r != 0) return r;
  // Two blocks of 32 characters precede block 2, so 76 is 64 + 12.
  if (const int r = CheckCity(reply, 76); r != 0) return r;  // block 2, characters 12-15
  return ReadBlockImage("BCD0008B200000" + k + "0001" + k + "0002" + k + "0003" + k);
}

}  // namespace ambrix
