/*
 * Checks the lookups between region names and codes, through HttpInterface and directly on
 * RegionTable, against literal rows and totals. A lookup that finds nothing gives an empty text or
 * map. The last two tests check the tables against each other, since a code kept in two places
 * must agree.
 */
#include <gtest/gtest.h>

#include <set>

#include "protocol/HttpInterface.h"
#include "protocol/RegionTable.h"

namespace {

TEST(RegionTable, CityNameByCodeComparesWholeTexts) {
  struct Case {
    const char* code;
    const char* name;
  };
  const Case cases[] = {
      {"1110", "北京"}, {"1854", "都均"}, {"1935", "威武"}, {"1532", "青岛"}, {"1668", "茂名"},
      {"1000", ""},  // a province code
      {"", ""},      {"153", ""}, {"01532", ""},
  };
  HttpInterface http;
  // "153" is the start of 1532 and "01532" equals it as a number, so neither prefix nor numeric
  // matching would pass.
  for (const Case& c : cases) {
    EXPECT_EQ(http.GetCityName(c.code), c.name) << c.code;
    EXPECT_EQ(RegionTable::CityCodeToName(c.code), c.name) << c.code;
  }
}

TEST(RegionTable, CitiesOfAProvinceByItsFullName) {
  HttpInterface http;
  EXPECT_TRUE(http.GetCityInProv("北京").empty());
  EXPECT_EQ(http.GetCityInProv("北京市"), (RegionTable::Map{{"北京", "1110"}}));
  const auto guangdong = http.GetCityInProv("广东省");
  EXPECT_EQ(guangdong.size(), 16u);
  EXPECT_EQ(guangdong.at("深圳"), "1755");
}

TEST(RegionTable, ProvincesIterateInGbkByteOrder) {
  const auto provinces = HttpInterface().GetMapProv();
  ASSERT_EQ(provinces.size(), 28u);
  // GBK files common characters by pinyin, so 安 (an) leads and 重 (under zhong) ends. By Unicode
  // value 北 (U+5317) would precede 安 (U+5B89).
  EXPECT_EQ(provinces.begin()->first, "安徽省");
  EXPECT_EQ(provinces.begin()->second, "2300");
  EXPECT_EQ(provinces.rbegin()->first, "重庆市");
  EXPECT_EQ(provinces.rbegin()->second, "4000");
}

TEST(RegionTable, ProvinceCodesAndNamesBothWays) {
  EXPECT_EQ(RegionTable::ProvCodeToName("1540"), "河北省");
  EXPECT_EQ(RegionTable::ProvCodeToName("1320"), "山西省");
  EXPECT_EQ(RegionTable::ProvCodeToName("9999"), "");
  EXPECT_EQ(RegionTable::ProvNameToCode("内蒙古自治区"), "1900");
  EXPECT_EQ(RegionTable::ProvNameToCode("内蒙古"), "");
  EXPECT_EQ(RegionTable::CityNameToCode("张家港"), "1530");
  EXPECT_EQ(RegionTable::CityNameToCode(""), "");
}

TEST(RegionTable, OfferedCitiesAgreeWithTheDirectory) {
  const auto offered = HttpInterface().GetMapCityInfo();
  ASSERT_EQ(offered.size(), 6u);
  for (const auto& [city, codes] : offered) {
    // "518000-1755" is 6 + 1 + 4 = 11 characters; checking the length first keeps codes[6] and
    // substr(7) in range.
    ASSERT_EQ(codes.size(), 11u) << city;
    EXPECT_EQ(codes[6], '-');
    EXPECT_EQ(codes.substr(7), RegionTable::CityNameToCode(city)) << city;
  }
  EXPECT_EQ(RegionTable::SpecialCityCode("深圳"), "518000-1755");
  EXPECT_EQ(RegionTable::SpecialCityCode("杭州"), "");
}

TEST(RegionTable, EveryCityNameAndCodeOccursOnce) {
  // The sets span all provinces, because CityNameToCode and CityCodeToName take no province to
  // tell duplicates apart.
  std::set<std::string> names, codes;
  std::size_t cities = 0;
  for (const auto& [province, map] : RegionTable::ProvinceCityMap()) {
    for (const auto& [name, code] : map) {
      ++cities;
      EXPECT_TRUE(names.insert(name).second) << "duplicate city name in " << province;
      EXPECT_TRUE(codes.insert(code).second) << "duplicate city code in " << province;
      EXPECT_EQ(code.size(), 4u);
    }
  }
  EXPECT_EQ(cities, 232u);
  EXPECT_EQ(RegionTable::ProvinceCityMap().size(), RegionTable::ProvinceMap().size());
}

}  // namespace
