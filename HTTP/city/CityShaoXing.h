/*
 * Overrides CommCity steps for M1 and CPU cards and the trade record read; cards must carry 3120,
 * the first four digits of m_Yktno set here.
 */
#pragma once
// The card procedures of Shaoxing (city code 1575, card system 312000).
#include <string>

#include "city/CommCity.h"

class CityShaoXing : public CommCity {
 public:
  CityShaoXing() {
    m_Cityno = "1575";
    m_Yktno = "312000";
  }

  void ReadM1Card() override;
  void GetM1CardInfo() override;
  void GetCPUCardInfo() override;
  void InitLoad(const double& amount) override;
  void CPULoad() override;
  void M1Load() override;
  void ReadTradeRecord() override;
  std::string GetM1Balance() override;
  std::string ReadCPUCardNo() override;
};
