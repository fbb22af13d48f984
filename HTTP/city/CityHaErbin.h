#pragma once
// The card procedures of Harbin (city code 1451, card system 150000).
#include <string>

#include "city/CommCity.h"

class CityHaErbin : public CommCity {
 public:
  CityHaErbin() {
    m_Cityno = "1451";
    m_Yktno = "150000";
  }

  void ReadM1Card() override;
  void GetM1CardInfo() override;
  void M1Load() override;
  std::string GetM1Balance() override;
};
