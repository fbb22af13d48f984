#pragma once
// The test component's identities and its dual interface, shared by the
// component and the tests that call it through the vtable.
#include <cstdint>

#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"

namespace com_probe {

using platform::com::BSTR;
using platform::com::GUID;
using platform::com::HRESULT;
using platform::com::MakeGuid;

inline constexpr GUID kLibId = MakeGuid("{A852E3D6-CB02-4FC1-A570-292CC085D091}");
// Safe for untrusted callers, like the card control.
inline constexpr GUID kProbeClsid = MakeGuid("{ECC04151-ED29-4FC2-8D07-16C170BB1B57}");
// Has IObjectSafety but supports no option, so a page host must decline it.
inline constexpr GUID kWaryClsid = MakeGuid("{D155CBE5-AB2E-4F30-994C-CA0B58E6074E}");
// Has no IObjectSafety at all.
inline constexpr GUID kSealedClsid = MakeGuid("{93A241F8-9BE0-48D0-8EA7-641689B0B24A}");

struct IComProbe : platform::com::IDispatch {
  static constexpr GUID kIid = MakeGuid("{FD13855F-65AA-45B6-AB93-48E9DB834259}");
  static const platform::com::DispatchTable kDispatch;

  // 1: the text back.
  virtual HRESULT Echo(BSTR text, BSTR* copy) = 0;
  // 2: the sum; DISP_E_OVERFLOW outside 32 bits.
  virtual HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* sum) = 0;
  // 3 (property): "ComProbe".
  virtual HRESULT get_Name(BSTR* name) = 0;
  // 4: 1, 0 or -1 by the sign of `value`; S_FALSE for -1.
  virtual HRESULT Sign(std::int32_t value, std::int32_t* sign) = 0;
  // 5: fails with E_FAIL.
  virtual HRESULT Refuse(BSTR* never) = 0;
  // 6: S_OK without writing its out argument.
  virtual HRESULT Quiet(BSTR* untouched) = 0;
  // 7: the length of `text` in bytes.
  virtual HRESULT Length(BSTR text, std::int32_t* bytes) = 0;

 protected:
  ~IComProbe() = default;
};

}  // namespace com_probe
