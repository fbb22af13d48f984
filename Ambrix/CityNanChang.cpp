/*
 * Reads a Nanchang CPU card and checks the city digits before anything is kept, so another city's
 * card leaves m_CardNo and m_05File as they were.
 */
#include "Ambrix/CityNanChang.h"

namespace ambrix {

CityNanChang::CityNanChang() {
  m_Cityno = "1791";
  m_CityPrefix = "3300";
}

int CityNanChang::GetCPUCardInfo() { return CommonCPUCardInfo(); }

int CityNanChang::ReadCPUCardNo() {
  std::string reply;
  if (const int r = ReadFile05(reply); r != 0) return r;
  if (const int r = CheckCity(reply, 8); r != 0) return r;
  if (const int r = TakeSplitCardNo(reply); r != 0) return r;
  if (const int r = KeepFile05(reply); r != 0) return r;
  return ReadFile15();
}

}  // namespace ambrix
