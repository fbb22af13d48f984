#include <cstdio>
#include <cstdlib>

#include "city/CommCity.h"
#include "protocol/AppServerTransport.h"
#include "protocol/ProtocolSettings.h"
#include "terminal/CommonFunc.h"

std::string CommCity::QueryBillStates() const {
  const std::string merid = g_strMchnitid.Get();
  const std::string userid = g_strUserid.Get();
  const std::string posid = g_strPosid.Get();
  char chargeamt[16];
  std::snprintf(chargeamt, sizeof chargeamt, "%d", static_cast<int>(std::strtol(m_Amt.c_str(), nullptr, 10)));
  const std::string cityid = m_Yktno + "-" + m_Cityno;
  // Signed in another order than the form's: the order id comes first.
  const std::string sign = MD5Hex(m_OrderID + merid + userid + posid + chargeamt + cityid + g_strSignKey1.Get());
  return "merid=" + merid + "&orderid=" + m_OrderID + "&userid=" + userid + "&posid=" + posid +
         "&chargeamt=" + chargeamt + "&cityid=" + cityid + "&sign=" + sign;
}

std::string CommCity::Jump2Bank() const {
  const std::string form = QueryBillStates();
  const std::string host = g_strSvrIP.Get();
  // A host with "com" anywhere in it is taken to have a certificate; an
  // operator who asked for TLS to the application server gets it here too.
  const bool tls = host.find("com") != std::string::npos || AppServerScheme() == "https";
  return (tls ? "https://" : "http://") + host + ":" + g_strPayPort.Get() + g_strProxyPath.Get() +
         "showPayGate.action?" + form;
}
