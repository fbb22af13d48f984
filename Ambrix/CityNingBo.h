#pragma once
// Ningbo: M1 and CPU cards.
#include "Ambrix/CommCity.h"

namespace ambrix {

class CityNingBo final : public CommCity {
 public:
  CityNingBo();
  int ReadM1Card() override;
  int GetCPUCardInfo() override;
  int ReadCPUCardNo() override;
};

}  // namespace ambrix
