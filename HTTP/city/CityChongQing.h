#pragma once
// The card procedures of Chongqing (city code 1123, card system 400000).
#include "city/CommCity.h"

class CityChongQing : public CommCity {
 public:
  CityChongQing() {
    m_Cityno = "1123";
    m_Yktno = "400000";
  }
};
