#pragma once
// Xiamen: M1 and CPU cards; the balance is read before the files, the CPU read
// ends with a card challenge, and the card number the page reads is the card
// server's.
#include "Ambrix/CommCity.h"

namespace ambrix {

class CityXiaMen final : public CommCity {
 public:
  CityXiaMen();
  int ReadM1Card() override;
  int GetCPUCardInfo() override;
  int ReadCPUCardNo() override;
  std::string GetCardNo() override;
};

}  // namespace ambrix
