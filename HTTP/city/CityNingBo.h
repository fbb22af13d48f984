/*
 * Covers M1 and CPU cards by overriding CommCity steps; the card-system code set here is not what
 * the card reads compare, which is 3150.
 */
#pragma once
// The card procedures of Ningbo (city code 1574, card system 310000).
#include <string>

#include "city/CommCity.h"

class CityNingBo : public CommCity {
 public:
  CityNingBo() {
    m_Cityno = "1574";
    m_Yktno = "310000";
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
