#pragma once
// The card procedures of Xiamen (city code 1592, card system 361000).
#include <string>

#include "city/CommCity.h"

class CityXiaMen : public CommCity {
 public:
  CityXiaMen() {
    m_Cityno = "1592";
    m_Yktno = "361000";
  }

  void ReadM1Card() override;
  void GetM1CardInfo() override;
  void GetCPUCardInfo() override;
  void InitLoad(const double& amount) override;
  void CPULoad() override;
  void M1Load() override;
  std::string GetM1Balance() override;
  std::string ReadCPUCardNo() override;

  // The 10-digit number printed on the card, from its 4-byte serial.
  static std::string CardFaceNumber(const std::string& serial);
};
