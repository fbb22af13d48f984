/*
 * Sets Changchun's codes and leaves M1 reading to the shared ReadM1SectorZero.
 */
#include "Ambrix/CityChangChun.h"

namespace ambrix {

CityChangChun::CityChangChun() {
  m_Cityno = "1431";
  m_CityPrefix = "1300";
}

int CityChangChun::ReadM1Card() { return ReadM1SectorZero(); }

}  // namespace ambrix
