#pragma once
// The control's type library AmbrixLib 1.0: its identities and the dual
// interface ICrdMan of the coclass CrdMan. The member table (AmbrixLib.cpp)
// stands in for the compiled type library; the virtual functions are the
// vtable a caller that knows the interface uses (slot = dispatch id + 6).
//
// `long` of the interface is 32-bit: every number is int32_t. Texts are
// BSTRs of 8-bit GBK text; a null BSTR is an empty text.
#include <cstdint>

#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"

namespace ambrix {

using platform::com::BSTR;
using platform::com::GUID;
using platform::com::HRESULT;
using platform::com::MakeGuid;

inline constexpr GUID LIBID_AmbrixLib = MakeGuid("{39D5A47F-EAD6-48E0-AC3E-218C7FC4D0CD}");
inline constexpr GUID CLSID_CrdMan = MakeGuid("{76056ABB-01BD-4C17-829E-5123C56C3F9E}");
// The module's application id; the module registers nothing under it.
inline constexpr GUID APPID_Ambrix = MakeGuid("{5C032BED-248A-4727-8963-471AEC07CDEF}");

// Every member returns S_OK or S_FALSE and gives its outcome in its out
// argument; a call from a thread other than the object's gets
// RPC_E_WRONG_THREAD, a text that cannot be allocated E_OUTOFMEMORY.
struct ICrdMan : platform::com::IDispatch {
  static constexpr GUID kIid = MakeGuid("{353348FA-6ECE-4FF1-A536-8059305FF243}");
  static const platform::com::DispatchTable kDispatch;

  // 1: raw terminal commands, "COM" before each: 0, -1, -2 or -4.
  virtual HRESULT SendCmd(BSTR strAPDU, std::int32_t* nRes) = 0;
  // 2: the card in the field: 1, 2, 4, 5, or -1, -3.
  virtual HRESULT FindCard(std::int32_t* nRes) = 0;
  // 3 (property): the answers of the last SendCmd.
  virtual HRESULT get_pOutVal(BSTR* pVal) = 0;
  // 4: the terminal's firmware version and type.
  virtual HRESULT ReadDevInfo(BSTR* pVal) = 0;
  // 5: opens the terminal: 0 or -1.
  virtual HRESULT PosInit(std::int32_t* nRes) = 0;
  // 6: "1.0.1.2".
  virtual HRESULT Version(BSTR* bstrVer) = 0;
  // 7: card information: six digits.
  virtual HRESULT CardInfo(BSTR strCityCode, BSTR bDeal, BSTR* strRes) = 0;
  // 8-10 (properties): what the last CardInfo, Reload or Debit read.
  virtual HRESULT get_CardId(BSTR* pVal) = 0;
  virtual HRESULT get_CardBalance(BSTR* pVal) = 0;
  virtual HRESULT get_AfterBalance(BSTR* pVal) = 0;
  // 11, 12: load and debit: six digits.
  virtual HRESULT Reload(BSTR AMT, BSTR szDate, BSTR OrderID, BSTR Mchnitid, BSTR strUserType, BSTR strCityCode,
                         BSTR SigneDate, BSTR* RtnCode) = 0;
  virtual HRESULT Debit(BSTR AMT, BSTR DateAndTime, BSTR OrderID, BSTR Mchnitid, BSTR UserType, BSTR CitrCode,
                        BSTR SigneDate, BSTR* RtnCode) = 0;
  // 13: closes the terminal; its out argument is not written.
  virtual HRESULT PosClose(BSTR* nRes) = 0;

 protected:
  ~ICrdMan() = default;
};

inline constexpr GUID IID_ICrdMan = ICrdMan::kIid;

}  // namespace ambrix
