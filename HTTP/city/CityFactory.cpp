/*
 * Maps a city name to the class that handles its cards and swaps the result into g_CurrentCity,
 * which owns it. The lookup scans a fixed table and falls back to CommCity.
 */
#include "city/CityFactory.h"

#include <new>

#include "city/CityChangChun.h"
#include "city/CityChongQing.h"
#include "city/CityHaErbin.h"
#include "city/CityNanChang.h"
#include "city/CityNingBo.h"
#include "city/CityQingDao.h"
#include "city/CityShaoXing.h"
#include "city/CityShenZhen.h"
#include "city/CityTaiZhou.h"
#include "city/CityXiaMen.h"
#include "city/CityZiGong.h"
#include "city/CommCity.h"
#include "city/SocketComm.h"

namespace {

// Gives the creation of different classes one function type, so the table can hold them.
template <class City>
std::unique_ptr<CommCity> Make() {
  return std::make_unique<City>();
}

struct CityEntry {
  const char* name;
  std::unique_ptr<CommCity> (*make)();
};

// Compared in this order.
const CityEntry kCities[] = {
    {"青岛", &Make<CityQingDao>},   {"重庆", &Make<CityChongQing>}, {"南昌", &Make<CityNanChang>},
    {"宁波", &Make<CityNingBo>},    {"台州", &Make<CityTaiZhou>},   {"哈尔滨", &Make<CityHaErbin>},
    {"深圳", &Make<CityShenZhen>},  {"绍兴", &Make<CityShaoXing>},  {"厦门", &Make<CityXiaMen>},
    {"长春", &Make<CityChangChun>}, {"自贡", &Make<CityZiGong>},
};

}  // namespace

std::unique_ptr<CommCity> MakeCityObject(const std::string& cityName) {
  for (const CityEntry& entry : kCities)
    if (cityName == entry.name) return entry.make();
  return std::make_unique<CommCity>();
}

void ChangeCityObject(const std::string& cityName) {
  // Done before the object is made, so it also applies when memory runs out.
  g_SocketComm.m_nTimeOut = 20;
  std::unique_ptr<CommCity> city;
  try {
    city = MakeCityObject(cityName);
  } catch (const std::bad_alloc&) {
    return;
  }
  // This destroys the former object; pointers or references to it must not be used afterwards.
  g_CurrentCity = std::move(city);
}
