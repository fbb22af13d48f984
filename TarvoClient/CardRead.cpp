/*
 * Sends Shenzhen cities to SZReadCardInfo and others to ReadCardInfo, with the same application
 * fields, m_dAmount included, as arguments.
 */
#include "CardRead.h"

#include "CTarvoClientApp.h"
#include "RechargeRules.h"
#include "protocol/HttpInterface.h"

void ReadCardForCity(HttpInterface& http, const std::string& city, const std::string& action, CTarvoClientApp& app) {
  if (IsShenZhenCity(city)) {
    http.SZReadCardInfo(app.m_strCardNo, app.m_dBalance, action, app.m_dAmount);
  } else {
    http.ReadCardInfo(app.m_strCardNo, app.m_dBalance, action, app.m_dAmount);
  }
}
