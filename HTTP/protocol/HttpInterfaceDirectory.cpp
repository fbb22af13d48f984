/*
 * Exported look-ups in RegionTable. The lambdas return by value, so GuardExport passes out a map
 * or string of the caller's own, not a reference into the table.
 */
#include "protocol/ExportGuard.h"
#include "protocol/HttpInterface.h"
#include "protocol/RegionTable.h"

std::map<CString, CString> HttpInterface::GetMapCityInfo() {
  return GuardExport([] { return RegionTable::SpecialCityMap(); });
}

std::map<CString, CString> HttpInterface::GetMapProv() {
  return GuardExport([] { return RegionTable::ProvinceMap(); });
}

std::map<CString, CString> HttpInterface::GetCityInProv(CString province) {
  return GuardExport([&] { return RegionTable::CitiesOfProvince(province); });
}

CString HttpInterface::GetCityName(CString cityCode) {
  return GuardExport([&] { return RegionTable::CityCodeToName(cityCode); });
}
