/*
 * Sets the city values; CardInfoCore and TradeCore branch on "1755".
 */
#include "Ambrix/CityShenZhen.h"

namespace ambrix {

CityShenZhen::CityShenZhen() {
  m_Cityno = "1755";
  m_CityPrefix = "5180";
}

}  // namespace ambrix
