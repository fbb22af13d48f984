#pragma once
// The fixed directory of provinces and cities with the server's four-digit
// codes, and the cities whose cards the client offers. Built once, read-only
// afterwards; every lookup returns a copy and none fails (an unknown name or
// code gives an empty text or map).
#include <map>
#include <string>

class RegionTable {
 public:
  using Map = std::map<std::string, std::string>;

  // City name -> "<card-system code>-<city code>" of the offered cities.
  static const Map& SpecialCityMap();
  // Province name -> province code.
  static const Map& ProvinceMap();
  // Province name -> (city name -> city code).
  static const std::map<std::string, Map>& ProvinceCityMap();

  static std::string SpecialCityCode(const std::string& cityName);
  static std::string ProvCodeToName(const std::string& provinceCode);
  static std::string ProvNameToCode(const std::string& provinceName);
  static std::string CityCodeToName(const std::string& cityCode);
  static std::string CityNameToCode(const std::string& cityName);
  static Map CitiesOfProvince(const std::string& provinceName);

  static std::string ValueOfKey(const Map& map, const std::string& key);
  static std::string KeyOfValue(const Map& map, const std::string& value);
};
