#pragma once
// The card procedures of Changchun (city code 1431, card system 130000).
#include <string>

#include "city/CommCity.h"

class CityChangChun : public CommCity {
 public:
  CityChangChun() {
    m_Cityno = "1431";
    m_Yktno = "130000";
  }

  void ReadM1Card() override;
  void GetM1CardInfo() override;
  void M1Load() override;
  std::string GetM1Balance() override;
};
