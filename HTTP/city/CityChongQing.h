/*
 * Replaces CommCity steps for both M1 and CPU cards; the constructor sets the card system whose
 * first four digits, 4000, a card must carry.
 */
#pragma once
// The card procedures of Chongqing (city code 1123, card system 400000).
#include <string>

#include "city/CommCity.h"

class CityChongQing : public CommCity {
 public:
  CityChongQing() {
    m_Cityno = "1123";
    m_Yktno = "400000";
  }

  void ReadM1Card() override;
  void GetM1CardInfo() override;
  void GetCPUCardInfo() override;
  void InitLoad(const double& amount) override;
  void CPULoad() override;
  void M1Load() override;
  std::string GetM1Balance() override;
  std::string ReadCPUCardNo() override;
};
