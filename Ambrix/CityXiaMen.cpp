/*
 * Reads Xiamen cards without comparing m_CityPrefix. The CPU read keeps files 05 and 15, then
 * fetches the challenge as its last step.
 */
#include "Ambrix/CityXiaMen.h"

namespace ambrix {

CityXiaMen::CityXiaMen() {
  m_Cityno = "1592";
  m_CityPrefix = "3610";
}

// Only the block image: no city check, no card number.
int CityXiaMen::ReadM1Card() {
  // Blocks 4 to 6 are read with m_M1Key, which this method does not set, so it must hold their key
  // beforehand.
  const std::string& k = m_M1Key;
  return ReadBlockImage(std::string("BCD0008B300000") + kMadKey + "0001" + kMadKey + "0002" + kMadKey + "0004" + k +
                        "0005" + k + "0006" + k);
}

int CityXiaMen::GetCPUCardInfo() {
  if (const int r = ReadBalance(m_Blance); r != 0) return r;
  return ReadCPUCardNo();
}

int CityXiaMen::ReadCPUCardNo() {
  std::string reply;
  if (const int r = ReadFile05(reply); r != 0) return r;
  if (const int r = TakeCardNo(reply, 44); r != 0) return r;
  if (const int r = KeepFile05(reply); r != 0) return r;
  if (const int r = ReadFile15(); r != 0) return r;
  if (!Send("BCB60000050084000004", reply)) return 840005;  // GET CHALLENGE, 4 bytes
  // A reply too short for an answer leaves m_Challenge unchanged.
  return CardAnswer(reply, m_Challenge) ? 0 : 850002;
}

std::string CityXiaMen::GetCardNo() { return m_OrderID1; }

}  // namespace ambrix
