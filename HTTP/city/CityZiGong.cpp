/*
 * Serves a city with M1 cards alone, so the CPU card operations keep the base class's refusal.
 * ReadM1Card identifies the card and builds its data for the card query, whose reply supplies the
 * pieces that GetM1CardInfo then reads.
 */
#include "city/CityZiGong.h"

#include "city/CityCardSteps.h"
#include "terminal/CommonFunc.h"
#include "terminal/MyRunTimeError.h"

using namespace city_steps;

void CityZiGong::ReadM1Card() {
  GetRandom();
  const auto b = M1ReadBlocks({4, 5, 6}, m_M1Key);
  // Block 4 must begin with this marker; otherwise the card is refused before m_CardNo is touched.
  if (b[0].substr(0, 4) != "3320") throw MyRunTimeError(840003);
  m_CardNo = HexLEToDecU(b[0].substr(8, 8));
  m_CardNo.resize(20, ' ');
  m_CardData = M1BlockImage({{0, kMadKey}, {1, kMadKey}, {4, m_M1Key}, {5, m_M1Key}, {6, m_M1Key}}, 11);
}

void CityZiGong::GetM1CardInfo() {
  m_Blance = GetM1Balance();
  m_CardData = ReadM1CardNo();
}

std::string CityZiGong::GetM1Balance() { return M1AmountAt(M1BalanceReply(*this, 1, 64), 64); }

void CityZiGong::M1Load() { M1WritePackets(*this, M1Write::W1); }
