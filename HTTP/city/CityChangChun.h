#pragma once
// The card procedures of Changchun (city code 1431, card system 130000).
#include "city/CommCity.h"

class CityChangChun : public CommCity {
 public:
  CityChangChun() {
    m_Cityno = "1431";
    m_Yktno = "130000";
  }
};
