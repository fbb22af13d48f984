#pragma once
// The card procedures of Harbin (city code 1451, card system 150000).
#include "city/CommCity.h"

class CityHaErbin : public CommCity {
 public:
  CityHaErbin() {
    m_Cityno = "1451";
    m_Yktno = "150000";
  }
};
