#pragma once
// The card procedures of Taizhou (city code 1576, card system 318000).
#include "city/CommCity.h"

class CityTaiZhou : public CommCity {
 public:
  CityTaiZhou() {
    m_Cityno = "1576";
    m_Yktno = "318000";
  }
};
