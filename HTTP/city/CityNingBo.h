#pragma once
// The card procedures of Ningbo (city code 1574, card system 310000).
#include "city/CommCity.h"

class CityNingBo : public CommCity {
 public:
  CityNingBo() {
    m_Cityno = "1574";
    m_Yktno = "310000";
  }
};
