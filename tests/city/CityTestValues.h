#pragma once
// Identity and card values shared by the city tests and their child
// program: the settings a logged-in client holds and a card read up to the
// load. Widths are the messages'.
#include <string>

#include "city/CityFactory.h"
#include "city/CityLibrary.h"
#include "city/CommCity.h"
#include "city/SocketComm.h"
#include "city/TerminalIdentity.h"
#include "platform/settings/OperatorSettings.h"
#include "protocol/ProtocolSettings.h"
#include "terminal/RecordCipher.h"

namespace city_test {

inline const std::string kPosid = "POS000000017";
inline const std::string kUserid = "agent01";
inline const std::string kPosData =
    "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"
    "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"
    "FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210"
    "FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210";
inline const std::string kDllVer = "2.0.1.7";
inline const std::string kPosVer = "130";
inline const std::string kPosType = "4";
inline const std::string kCardNo = "31040000123456789012";
inline const std::string kRandom = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
inline const std::string kInitReply = "000003E8000102030405060708090A0B";
inline const std::string kOrderId = "20240229000000000042";

// The operator settings of the application folder, the client's identity,
// the front-end at 127.0.0.1:port and the terminal's identity.
inline void ApplyClientSettings(const platform::OperatorSettings& settings, std::uint16_t port) {
  LoadProtocolSettings(settings);
  LoadRecordCipherSettings(settings);
  SetUserIdentity(kUserid);
  g_strPosid = kPosid;
  g_strPosData = kPosData;
  g_strDllVer = kDllVer;
  g_strSvrIP = "127.0.0.1";
  g_wSvrPort = port;
  SetTerminalIdentitySource([] { return kPosVer; }, [] { return kPosType; });
}

// The current object becomes `cityName`'s with a card read and the amount
// checked: everything the load messages need.
inline CommCity& ReadyCard(const std::string& cityName, bool cpuCard) {
  ChangeCityObject(cityName);
  g_bCpuCard = cpuCard ? 1 : 0;
  g_nCardKind = 1;
  CommCity& city = *g_CurrentCity;
  city.m_CardNo = kCardNo;
  city.m_Blance = "00001000";
  city.m_Amt = "00005000";
  city.m_Action = "4";
  city.m_bLoad = 1;
  city.m_Random = kRandom;
  city.m_CardData = "CARDDATA0123";
  city.m_CardSerial = "0A1B2C3D4E5F6071";
  city.m_InitReply = cpuCard ? kInitReply : std::string();
  city.m_OrderID = kOrderId;
  city.m_afterBlance = "10000000";
  city.m_strRetinfo = std::string(120, '0');
  for (std::string* r : {&city.m_strReserved1, &city.m_strReserved2, &city.m_strReserved3, &city.m_strReserved4,
                         &city.m_strReserved5})
    r->assign(20, ' ');
  return city;
}

}  // namespace city_test
