#pragma once
// Shenzhen: the card server reads and loads the cards by its scripts; no read
// of its own.
#include "Ambrix/CommCity.h"

namespace ambrix {

class CityShenZhen final : public CommCity {
 public:
  CityShenZhen();
};

}  // namespace ambrix
