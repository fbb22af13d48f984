#pragma once
// Shaoxing: M1 and CPU cards; the CPU read also collects the extra card data,
// and the card number the page reads is the card server's.
#include "Ambrix/CommCity.h"

namespace ambrix {

class CityShaoXing final : public CommCity {
 public:
  CityShaoXing();
  int ReadM1Card() override;
  int GetCPUCardInfo() override;
  int ReadCPUCardNo() override;
  std::string GetCardNo() override;
};

}  // namespace ambrix
