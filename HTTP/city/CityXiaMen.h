#pragma once
// The card procedures of Xiamen (city code 1592, card system 361000).
#include "city/CommCity.h"

class CityXiaMen : public CommCity {
 public:
  CityXiaMen() {
    m_Cityno = "1592";
    m_Yktno = "361000";
  }
};
