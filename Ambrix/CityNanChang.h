#pragma once
// Nanchang: CPU cards only.
#include "Ambrix/CommCity.h"

namespace ambrix {

class CityNanChang final : public CommCity {
 public:
  CityNanChang();
  int GetCPUCardInfo() override;
  int ReadCPUCardNo() override;
};

}  // namespace ambrix
