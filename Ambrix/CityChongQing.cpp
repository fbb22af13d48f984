/*
 * Reads Chongqing cards through CommCity's shared steps, ending at the first one that returns
 * non-zero.
 */
#include "Ambrix/CityChongQing.h"

namespace ambrix {

CityChongQing::CityChongQing() {
  m_Cityno = "1123";
  m_CityPrefix = "4000";
}

int CityChongQing::ReadM1Card() {
  const std::string& k = m_M1Key;
  std::string reply;
  if (const int r = ReadBlocks("BCD00000180004" + k + "0005" + k + "0006" + k, 3, reply); r != 0) return r;
  // The city is checked on this short read of blocks 4 to 6, before the longer block image is
  // fetched.
  if (const int r = CheckCity(reply, 0); r != 0) return r;  // block 4
  return ReadBlockImage(std::string("BCD0008B280000") + kMadKey + "0001" + kMadKey + "0004" + k + "0005" + k +
                        "0006" + k);
}

int CityChongQing::GetCPUCardInfo() { return CommonCPUCardInfo(); }

int CityChongQing::ReadCPUCardNo() {
  std::string reply;
  if (const int r = ReadFile05(reply); r != 0) return r;
  if (const int r = CheckCity(reply, 24); r != 0) return r;
  // The card number follows the four-digit city code at 24. File 05 is kept only once both checks
  // pass.
  if (const int r = TakeCardNo(reply, 28); r != 0) return r;
  if (const int r = KeepFile05(reply); r != 0) return r;
  return ReadFile15();
}

}  // namespace ambrix
