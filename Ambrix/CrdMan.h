#pragma once
// The coclass CrdMan: the card control a page creates. Its members drive the
// control's terminal (ThePosTerminal) and card manager, which all objects of
// the module share, one page call at a time for the whole module (the
// manager's page turns; a call that does not get its turn within the
// terminal's time-out is answered as if the terminal were busy: -1, an
// empty text, or 830002); the object keeps only its output buffer and its
// safety option. It belongs to the thread that created it (the page's).
#include <cstdint>
#include <string>

#include "Ambrix/AmbrixLib.h"
#include "platform/com/ComClass.h"
#include "platform/com/ObjectSafety.h"

namespace ambrix {

class CityManager;

class CCrdMan final : public platform::com::ComClass<CCrdMan, ICrdMan, platform::com::IObjectSafety> {
  using Base = platform::com::ComClass<CCrdMan, ICrdMan, platform::com::IObjectSafety>;

 public:
  // `manager` outlives the object (it is the module's).
  CCrdMan(platform::com::ComModule& module, CityManager* manager);

  HRESULT SendCmd(BSTR strAPDU, std::int32_t* nRes) override;
  HRESULT FindCard(std::int32_t* nRes) override;
  HRESULT get_pOutVal(BSTR* pVal) override;
  HRESULT ReadDevInfo(BSTR* pVal) override;
  HRESULT PosInit(std::int32_t* nRes) override;
  HRESULT Version(BSTR* bstrVer) override;
  HRESULT CardInfo(BSTR strCityCode, BSTR bDeal, BSTR* strRes) override;
  HRESULT get_CardId(BSTR* pVal) override;
  HRESULT get_CardBalance(BSTR* pVal) override;
  HRESULT get_AfterBalance(BSTR* pVal) override;
  HRESULT Reload(BSTR AMT, BSTR szDate, BSTR OrderID, BSTR Mchnitid, BSTR strUserType, BSTR strCityCode, BSTR SigneDate,
                 BSTR* RtnCode) override;
  HRESULT Debit(BSTR AMT, BSTR DateAndTime, BSTR OrderID, BSTR Mchnitid, BSTR UserType, BSTR CitrCode, BSTR SigneDate,
                BSTR* RtnCode) override;
  HRESULT PosClose(BSTR* nRes) override;

  // Only INTERFACESAFE_FOR_UNTRUSTED_CALLER is supported; it is off at
  // creation.
  HRESULT GetInterfaceSafetyOptions(const GUID& iid, std::uint32_t* supported, std::uint32_t* enabled) override;
  HRESULT SetInterfaceSafetyOptions(const GUID& iid, std::uint32_t mask, std::uint32_t enabled) override;

 private:
  HRESULT Trade(bool load, BSTR amount, BSTR dateTime, BSTR orderId, BSTR merchantId, BSTR userType, BSTR cityCode,
                BSTR signature, BSTR* result);

  CityManager& m_manager;
  // The joined answers of the last SendCmd (at most 4095 characters).
  std::string m_outBuffer;
  platform::com::SafetyOptions m_safety{platform::com::INTERFACESAFE_FOR_UNTRUSTED_CALLER};
};

}  // namespace ambrix
