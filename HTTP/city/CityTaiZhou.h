/*
 * Declares a city that handles both M1 and CPU cards; trade records and scripts keep the base
 * class's refusal with 840002.
 */
#pragma once
// The card procedures of Taizhou (city code 1576, card system 318000).
#include <string>

#include "city/CommCity.h"

class CityTaiZhou : public CommCity {
 public:
  CityTaiZhou() {
    m_Cityno = "1576";
    // CommCity also tests this value to choose the card serial and the form of the credit command.
    m_Yktno = "318000";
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
