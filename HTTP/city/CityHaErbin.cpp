/*
 * Recognises the M1 card by the first digits of block 4, reads its balance from the first half of
 * m_M1Blocks and writes m_LoadData without confirming packets.
 */
#include "city/CityHaErbin.h"

#include "city/CityCardSteps.h"
#include "terminal/CommonFunc.h"
#include "terminal/MyRunTimeError.h"

using namespace city_steps;

void CityHaErbin::ReadM1Card() {
  GetRandom();
  const auto b = M1ReadBlocks({4, 5, 6}, m_M1Key);
  if (b[0].substr(0, 4) != m_Yktno.substr(0, 4)) throw MyRunTimeError(840003);
  // Characters 4 to 7 of the block are skipped.
  m_CardNo = b[0].substr(0, 4) + HexToDec8(b[0].substr(8, 8)) + Blanks(8);
  m_CardData = M1BlockImage({{0, kMadKey}, {4, m_M1Key}, {5, m_M1Key}, {6, m_M1Key}}, 6);
}

void CityHaErbin::GetM1CardInfo() {
  m_Blance = GetM1Balance();
  m_CardData = ReadM1CardNo();
}

std::string CityHaErbin::GetM1Balance() { return M1AmountAt(M1BalanceReply(*this, 0, 160), 160); }

void CityHaErbin::M1Load() { M1WritePackets(*this, M1Write::W2); }
