#pragma once
// The card procedures of Qingdao (city code 1532, card system 266000).
#include <string>

#include "city/CommCity.h"

class CityQingDao : public CommCity {
 public:
  CityQingDao() {
    m_Cityno = "1532";
    m_Yktno = "266000";
  }

  void GetCPUCardInfo() override;
  void InitLoad(const double& amount) override;
  void CPULoad() override;
  std::string ReadCPUCardNo() override;
};
