/*
 * Identifies the M1 card from block 2, then works on the front-end's blocks in m_M1Blocks for the
 * balance and on m_LoadData for the writes.
 */
#include "city/CityChangChun.h"

#include "city/CityCardSteps.h"
#include "terminal/MyRunTimeError.h"

using namespace city_steps;

void CityChangChun::ReadM1Card() {
  GetRandom();
  m_M1Key = kMadKey;
  const auto b = M1ReadBlocks({0, 1, 2}, m_M1Key);
  if (b[2].substr(12, 4) != m_Yktno.substr(0, 4)) throw MyRunTimeError(840003);
  // 4 system digits, 8 card characters and 8 blanks make 20 characters.
  m_CardNo = b[2].substr(12, 4) + b[2].substr(4, 8) + Blanks(8);
  m_CardData = M1BlockImage({{0, m_M1Key}, {1, m_M1Key}, {2, m_M1Key}, {3, m_M1Key}}, 11);
}

void CityChangChun::GetM1CardInfo() {
  m_Blance = GetM1Balance();
  m_CardData = ReadM1CardNo();
}

std::string CityChangChun::GetM1Balance() { return M1AmountAt(M1BalanceReply(*this, 0, 128), 128); }

void CityChangChun::M1Load() { M1WritePackets(*this, M1Write::W2); }
