#pragma once
// The card procedures of Shaoxing (city code 1575, card system 312000).
#include "city/CommCity.h"

class CityShaoXing : public CommCity {
 public:
  CityShaoXing() {
    m_Cityno = "1575";
    m_Yktno = "312000";
  }
};
