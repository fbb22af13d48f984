#pragma once
// Qingdao: CPU cards only; the card number must be of a listed card type.
#include "Ambrix/CommCity.h"

namespace ambrix {

class CityQingDao final : public CommCity {
 public:
  CityQingDao();
  int GetCPUCardInfo() override;
  int ReadCPUCardNo() override;
};

}  // namespace ambrix
