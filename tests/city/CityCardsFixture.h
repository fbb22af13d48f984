#pragma once
// City card procedures against the simulated terminal and front-end: the
// city object made by its name, the PINs of the test folder's settings.
#include <algorithm>
#include <string>
#include <vector>

#include "CardStepsFixture.h"
#include "city/CityCardSteps.h"

namespace city_test {

class CityCardsFixture : public CardStepsFixture {
 public:
  static bool HasPrefix(const std::vector<std::string>& sent, const std::string& prefix) {
    return std::any_of(sent.begin(), sent.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }

 protected:
  void SetUp() override {
    CardStepsFixture::SetUp();
    city_steps::LoadCityPinSettings(settings_);
  }

  CommCity& City(const std::string& name) {
    ChangeCityObject(name);
    return *g_CurrentCity;
  }

  // The state a granted load leaves, as the result record takes it.
  static void GrantedLoad(CommCity& city) {
    city.m_CardNo = kCardNo;
    city.m_CardData = "CARDDATA0123";
    city.m_OrderID = "20240229000000000001";
    city.m_Action = "4";
    city.m_Amt = "00005000";
    city.m_Blance = "00001000";
    city.m_afterBlance = "10000000";
    city.m_strRetinfo.assign(120, '0');
    city.m_Random = kRandom;
    for (std::string* reserved : {&city.m_strReserved1, &city.m_strReserved2, &city.m_strReserved3,
                                  &city.m_strReserved4, &city.m_strReserved5})
      reserved->assign(20, ' ');
  }

  static bool Has(const std::vector<std::string>& sent, const std::string& command) {
    return std::find(sent.begin(), sent.end(), command) != sent.end();
  }
};

}  // namespace city_test
