#pragma once
// The card procedures of Zigong (city code 1813, card system 643000).
#include <string>

#include "city/CommCity.h"

class CityZiGong : public CommCity {
 public:
  CityZiGong() {
    m_Cityno = "1813";
    m_Yktno = "643000";
  }

  void ReadM1Card() override;
  void GetM1CardInfo() override;
  void M1Load() override;
  std::string GetM1Balance() override;
};
