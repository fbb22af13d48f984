/*
 * Reads Shaoxing M1 cards from sector 0 and CPU cards from files 05 and 15. The CPU read also
 * strings further answers together in m_SpDate in the order the commands are sent. A failing step
 * ends the read with its code, and the fields filled so far stay.
 */
#include "Ambrix/CityShaoXing.h"

#include "Ambrix/CommonFunc.h"

namespace ambrix {
namespace {

constexpr int kCardCommandFailed = 840005;
constexpr int kFieldOverflow = 850001;
constexpr int kReplyTooShort = 850002;

}  // namespace

CityShaoXing::CityShaoXing() {
  m_Cityno = "1575";
  m_CityPrefix = "3120";
}

int CityShaoXing::ReadM1Card() {
  m_M1Key = kMadKey;
  const std::string& k = m_M1Key;
  std::string reply;
  if (const int r = ReadBlocks("BCD00000180000" + k + "0001" + k + "0002" + k, 3, reply); r != 0) return r;
  if (const int r = CheckCity(reply, 46); r != 0) return r;  // block 1, characters 14-17
  // m_CardNo is assigned after the empty test, so a number that cannot be formed leaves the old
  // value.
  const std::string number = HexToDecShift5(reply.substr(0, 8));
  if (number.empty()) return kReplyTooShort;
  m_CardNo = number;
  return ReadBlockImage("BCD0008B180000" + k + "0001" + k + "0002" + k);
}

int CityShaoXing::GetCPUCardInfo() { return CommonCPUCardInfo(); }

int CityShaoXing::ReadCPUCardNo() {
  std::string reply;
  if (const int r = ReadFile05(reply); r != 0) return r;
  if (const int r = CheckCity(reply, 8); r != 0) return r;
  if (const int r = TakeCardNo(reply, 20); r != 0) return r;
  if (const int r = KeepFile05(reply); r != 0) return r;

  // Extra card data: file 06 with its length, records 2 and 3 of file 1A.
  std::string answer;
  if (!Send("BCB600000500B0860000", reply)) return kCardCommandFailed;
  if (!CardAnswer(reply, answer)) return kReplyTooShort;
  const std::string length = LenHex2(answer);
  if (length.empty()) return kFieldOverflow;
  // Starts the string afresh. When complete it holds the length, file 06, 32 characters from each
  // of two records, then 8 of balance.
  m_SpDate = length + answer;
  for (const char* command : {"BCB600000500B202D410", "BCB600000500B203D410"}) {
    if (!Send(command, reply)) return kCardCommandFailed;
    if (!CardAnswer(reply, answer) || answer.size() < 32) return kReplyTooShort;
    m_SpDate += answer.substr(0, 32);
  }

  // ReadFile15 selects 3F01, so the balance command below runs under that selection; moved above,
  // it would run under 3F00.
  if (const int r = ReadFile15(); r != 0) return r;
  if (!Send("BCB6000005805C000204", reply)) return kCardCommandFailed;  // the purse balance
  if (!CardAnswer(reply, answer) || answer.size() < 8) return kReplyTooShort;
  m_SpDate += answer.substr(0, 8);
  return 0;
}

std::string CityShaoXing::GetCardNo() { return m_OrderID1; }

}  // namespace ambrix
