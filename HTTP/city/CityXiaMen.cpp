/*
 * Reads Xiamen's M1 and CPU cards and passes their loads to the shared helpers. Card number,
 * balance and card data go into CommCity's members, from which the card query is built. That query
 * has to run before GetM1CardInfo, which reads the pieces it leaves in m_M1Blocks. InitLoad
 * likewise comes before CPULoad, as it sets the counter used to prove a lost credit.
 */
#include "city/CityXiaMen.h"

#include <cstdio>
#include <cstdlib>

#include "city/CardReplies.h"
#include "city/CityCardSteps.h"
#include "terminal/MyRunTimeError.h"
#include "terminal/PosTerminal.h"

using namespace city_steps;

std::string CityXiaMen::CardFaceNumber(const std::string& serial) {
  if (serial.empty()) throw MyRunTimeError(6);
  unsigned long value = 0;
  if (serial.size() <= 8 && IsHexOfLength(serial, serial.size())) value = std::strtoul(serial.c_str(), nullptr, 16);
  char t[16];
  // 32 bits reach at most 4294967295, so the text has exactly ten digits and the positions in
  // kOrder stay inside it.
  std::snprintf(t, sizeof t, "%010lu", value & 0xFFFFFFFFul);
  static const int kOrder[] = {4, 3, 7, 1, 0, 9, 8, 2, 6, 5};
  // Each digit swaps with its pair: 0-9, 1-2, 3-4, 5-6, 7-8.
  static const char kSwap[] = "9214365870";
  // Serial "499602D2" is 1234567890; picking by kOrder gives "5482109376", and the swap turns that
  // into "6371290485".
  std::string face;
  for (const int at : kOrder) face += kSwap[t[at] - '0'];
  return face;
}

void CityXiaMen::ReadM1Card() {
  GetRandom();
  M1ReadBlocks({4, 5, 6}, m_M1Key);
  m_CardNo = CardFaceNumber(m_CardSerial) + Blanks(10);
  m_CardData = M1BlockImage(
      {{0, kMadKey}, {1, kMadKey}, {2, kMadKey}, {4, m_M1Key}, {5, m_M1Key}, {6, m_M1Key}}, 6);
}

void CityXiaMen::GetM1CardInfo() {
  m_Blance = GetM1Balance();
  m_CardData = ReadM1CardNo();
}

std::string CityXiaMen::GetM1Balance() { return M1AmountAt(M1BalanceReply(*this, 1, 64), 64); }

void CityXiaMen::M1Load() { M1WritePackets(*this, M1Write::XiaMen); }

void CityXiaMen::GetCPUCardInfo() {
  m_Blance = ReadBalance();
  m_CardData = ReadCPUCardNo();
}

std::string CityXiaMen::ReadCPUCardNo() {
  const bool type2 = ThePosTerminal().GetPosType() == "2";
  CpuCardForm form;
  form.read05 = type2 ? "BCB600000500B0850050" : "BCB600000500B0850000";
  form.read15 = type2 ? "BCB600000500B0950020" : "BCB600000500B0950000";
  form.needed = 60;
  form.cardNo = [](const std::string& r) { return r.substr(44, 16) + Blanks(4); };
  form.dataHead = m_CardSerial + m_CardUid + Zeros(10);
  std::string data = ReadCpuCardData(*this, form);
  const std::string challenge = CardAnswer(SendOrThrow("BCB60000050084000004", 6), 4, 6);
  // 8 + 12 characters make the 20 that QueryCard requires; at another length it would blank the
  // field and lose the challenge.
  m_strReserved1 = challenge.substr(0, 8) + Blanks(12);
  return data;
}

void CityXiaMen::InitLoad(const double& amount) {
  GetRandom();
  CommCity::InitLoad(amount);
}

void CityXiaMen::CPULoad() { CreditCpuCard(); }
