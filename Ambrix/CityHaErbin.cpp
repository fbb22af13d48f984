/*
 * Reads a Harbin M1 card in two passes: blocks 4 to 6 for the city check, then the block image,
 * which is skipped when that check fails.
 */
#include "Ambrix/CityHaErbin.h"

namespace ambrix {

CityHaErbin::CityHaErbin() {
  m_Cityno = "1451";
  m_CityPrefix = "1500";
}

int CityHaErbin::ReadM1Card() {
  const std::string& k = m_M1Key;
  std::string reply;
  if (const int r = ReadBlocks("BCD00000180004" + k + "0005" + k + "0006" + k, 3, reply); r != 0) return r;
  if (const int r = CheckCity(reply, 0); r != 0) return r;  // block 4
  return ReadBlockImage(std::string("BCD0008B200000") + kMadKey + "0004" + k + "0005" + k + "0006" + k);
}

}  // namespace ambrix
