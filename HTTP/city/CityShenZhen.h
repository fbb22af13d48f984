#pragma once
// The card procedures of Shenzhen (city code 1755, card system 518000).
#include "city/CommCity.h"

class CityShenZhen : public CommCity {
 public:
  CityShenZhen() {
    m_Cityno = "1755";
    m_Yktno = "518000";
  }
};
