#pragma once
// The card procedures of Nanchang (city code 1791, card system 330000).
#include <string>

#include "city/CommCity.h"

class CityNanChang : public CommCity {
 public:
  CityNanChang() {
    m_Cityno = "1791";
    m_Yktno = "330000";
  }

  void GetCPUCardInfo() override;
  void InitLoad(const double& amount) override;
  void CPULoad() override;
  std::string ReadCPUCardNo() override;
};
