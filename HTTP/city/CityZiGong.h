#pragma once
// The card procedures of Zigong (city code 1813, card system 643000).
#include "city/CommCity.h"

class CityZiGong : public CommCity {
 public:
  CityZiGong() {
    m_Cityno = "1813";
    m_Yktno = "643000";
  }
};
