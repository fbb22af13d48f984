/*
 * Reads Ningbo M1 cards through the shared sector 0 read, and CPU cards from files 05 and 15,
 * taking the card number as 16 plain characters at 20.
 */
#include "Ambrix/CityNingBo.h"

namespace ambrix {

CityNingBo::CityNingBo() {
  m_Cityno = "1574";
  m_CityPrefix = "3150";
}

int CityNingBo::ReadM1Card() { return ReadM1SectorZero(); }

int CityNingBo::GetCPUCardInfo() { return CommonCPUCardInfo(); }

int CityNingBo::ReadCPUCardNo() {
  std::string reply;
  if (const int r = ReadFile05(reply); r != 0) return r;
  if (const int r = CheckCity(reply, 8); r != 0) return r;
  if (const int r = TakeCardNo(reply, 20); r != 0) return r;
  if (const int r = KeepFile05(reply); r != 0) return r;
  return ReadFile15();
}

}  // namespace ambrix
