#pragma once
// IObjectSafety: how a page host asks a control whether it may be scripted
// by untrusted pages (and tells it that it now is). The layer declares it;
// a control implements it.
#include <cstdint>

#include "platform/com/Unknown.h"

namespace platform::com {

inline constexpr std::uint32_t INTERFACESAFE_FOR_UNTRUSTED_CALLER = 0x1;
inline constexpr std::uint32_t INTERFACESAFE_FOR_UNTRUSTED_DATA = 0x2;
inline constexpr std::uint32_t INTERFACE_USES_DISPEX = 0x4;
inline constexpr std::uint32_t INTERFACE_USES_SECURITY_MANAGER = 0x8;

struct IObjectSafety : IUnknown {
  static constexpr GUID kIid = MakeGuid("{CB5BDC81-93C1-11CF-8F20-00805F2CD064}");

  // The options the object supports and those enabled now, for its
  // interface `iid`.
  virtual HRESULT GetInterfaceSafetyOptions(const GUID& iid, std::uint32_t* supported, std::uint32_t* enabled) = 0;
  // Sets the options in `mask` to their bits in `enabled`, for interface `iid`.
  virtual HRESULT SetInterfaceSafetyOptions(const GUID& iid, std::uint32_t mask, std::uint32_t enabled) = 0;

 protected:
  ~IObjectSafety() = default;
};

inline constexpr GUID IID_IObjectSafety = IObjectSafety::kIid;

}  // namespace platform::com
