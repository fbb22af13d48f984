#pragma once
// IDispatch: members called by name, as script on a page calls them. A
// component describes its dual interface in a static DispatchTable (the
// stand-in for a type library); ComClass answers IDispatch from it.
#include <cstdint>

#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

namespace platform::com {

struct DispatchTable;

// Invoke flags: how the script used the member.
inline constexpr std::uint16_t DISPATCH_METHOD = 0x1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 0x2;

inline constexpr std::int32_t DISPID_UNKNOWN = -1;

// The arguments of one call, in the order the script wrote them (unlike the
// reversed order of the Windows structure).
struct DispParams {
  const Variant* args = nullptr;
  std::uint32_t count = 0;
};

struct IDispatch : IUnknown {
  static constexpr GUID kIid = MakeGuid("{00020400-0000-0000-C000-000000000046}");

  // 1 when the object describes its members (GetTypeInfo), else 0.
  virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
  // The member table of the object's dual interface for `index` 0 (static
  // data of the component: valid while its module is loaded).
  // DISP_E_BADINDEX for any other index, E_POINTER for a null `info`.
  virtual HRESULT GetTypeInfo(std::uint32_t index, std::uint32_t locale, const DispatchTable** info) = 0;
  // The dispatch id of the member `names[0]` (letter case does not matter)
  // and of its argument names `names[1..count-1]`, into `dispIds`. Unknown
  // names give DISPID_UNKNOWN and DISP_E_UNKNOWNNAME; `iid` must be IID_NULL.
  virtual HRESULT GetIDsOfNames(const GUID& iid, const char* const* names, std::uint32_t count, std::uint32_t locale,
                                std::int32_t* dispIds) = 0;
  // Calls member `dispId`. The arguments are coerced to the member's
  // declared types; `result` (may be null) receives its out value when the
  // member succeeds (S_OK or S_FALSE) and is empty otherwise. `argError`
  // (may be null) receives the index of an argument that could not be
  // coerced. Errors: DISP_E_MEMBERNOTFOUND (no such member, or `flags` do
  // not fit its kind), DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH,
  // DISP_E_OVERFLOW, DISP_E_UNKNOWNINTERFACE (`iid` not IID_NULL),
  // RPC_E_WRONG_THREAD, or the member's own failure.
  virtual HRESULT Invoke(std::int32_t dispId, const GUID& iid, std::uint32_t locale, std::uint16_t flags,
                         const DispParams* params, Variant* result, std::uint32_t* argError) = 0;

 protected:
  ~IDispatch() = default;
};

inline constexpr GUID IID_IDispatch = IDispatch::kIid;

}  // namespace platform::com
