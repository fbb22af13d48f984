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

// The options a control keeps behind its IObjectSafety: the `supported` ones
// may be turned on and off, for any interface the object has; none is on at
// creation. `query()` gives the object's QueryInterface outcome for the
// interface asked about; the caller checks the apartment first.
class SafetyOptions {
 public:
  explicit SafetyOptions(std::uint32_t supported) : supported_(supported) {}

  template <class Query>
  HRESULT Get(Query query, std::uint32_t* supported, std::uint32_t* enabled) const {
    if (supported == nullptr || enabled == nullptr) return E_POINTER;
    if (const HRESULT hr = query(); Failed(hr)) {
      *supported = 0;
      *enabled = 0;
      return hr;
    }
    *supported = supported_;
    *enabled = enabled_;
    return S_OK;
  }

  template <class Query>
  HRESULT Set(Query query, std::uint32_t mask, std::uint32_t enabled) {
    if (Failed(query())) return E_NOINTERFACE;
    if ((mask & ~supported_) != 0) return E_FAIL;
    enabled_ = (enabled_ & ~mask) | (mask & enabled);
    return S_OK;
  }

 private:
  const std::uint32_t supported_;
  std::uint32_t enabled_ = 0;
};

}  // namespace platform::com
