#pragma once
// Harbin: M1 cards only.
#include "Ambrix/CommCity.h"

namespace ambrix {

class CityHaErbin final : public CommCity {
 public:
  CityHaErbin();
  int ReadM1Card() override;
};

}  // namespace ambrix
