/*
 * Reads Qingdao CPU cards and accepts just the listed card types, after the city check has passed.
 */
#include "Ambrix/CityQingDao.h"

#include <algorithm>
#include <iterator>

namespace ambrix {
namespace {

// Card types (characters 4-7 of the card number) that Qingdao loads.
constexpr const char* kCardTypes[] = {"0069", "0000", "0003", "0011", "0012", "0013",
                                      "1000", "1001", "0040", "0070", "0018"};

}  // namespace

CityQingDao::CityQingDao() {
  m_Cityno = "1532";
  m_CityPrefix = "2660";
}

int CityQingDao::GetCPUCardInfo() { return CommonCPUCardInfo(); }

int CityQingDao::ReadCPUCardNo() {
  std::string reply;
  if (const int r = ReadFile05(reply); r != 0) return r;
  if (const int r = CheckCity(reply, 8); r != 0) return r;
  if (const int r = TakeSplitCardNo(reply); r != 0) return r;
  // These four characters lie in the head that TakeSplitCardNo copies unchanged, reply characters
  // 24 to 27.
  const std::string type = m_CardNo.substr(4, 4);
  // An unlisted type ends the read before file 05 is kept, though m_CardNo is already set.
  if (std::find(std::begin(kCardTypes), std::end(kCardTypes), type) == std::end(kCardTypes)) return 840002;
  if (const int r = KeepFile05(reply); r != 0) return r;
  return ReadFile15();
}

}  // namespace ambrix
