#pragma once
// Changchun: M1 cards only.
#include "Ambrix/CommCity.h"

namespace ambrix {

class CityChangChun final : public CommCity {
 public:
  CityChangChun();
  int ReadM1Card() override;
};

}  // namespace ambrix
