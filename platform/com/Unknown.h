#pragma once
// IUnknown, the root of every interface: identity through QueryInterface and
// lifetime through a reference count.
//
// Interfaces are structs of pure virtual functions, in the order of their
// slots, derived from IUnknown (or IDispatch); each names its identifier as
// `static constexpr GUID kIid`. The destructor is protected and not virtual,
// so the slots stay exactly the declared ones: a member of a dual interface
// sits at its dispatch id + 6, after IUnknown's three and IDispatch's four.
#include <cstdint>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

namespace platform::com {

struct IUnknown {
  static constexpr GUID kIid = MakeGuid("{00000000-0000-0000-C000-000000000046}");

  // Stores the interface `iid` of this object, with a reference taken, in
  // `*object`. E_POINTER for a null `object`; E_NOINTERFACE (and nullptr
  // stored) when the object does not have it.
  virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
  // Return the new reference count (for diagnostics only). Callable from any
  // thread.
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

inline constexpr GUID IID_IUnknown = IUnknown::kIid;

}  // namespace platform::com
