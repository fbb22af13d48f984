#pragma once
// Chongqing: M1 and CPU cards.
#include "Ambrix/CommCity.h"

namespace ambrix {

class CityChongQing final : public CommCity {
 public:
  CityChongQing();
  int ReadM1Card() override;
  int GetCPUCardInfo() override;
  int ReadCPUCardNo() override;
};

}  // namespace ambrix
