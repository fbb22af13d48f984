#pragma once
// IClassFactory and the one factory object every class of a module uses.
#include <cstdint>

#include "platform/com/ComClass.h"

namespace platform::com {

struct IClassFactory : IUnknown {
  static constexpr GUID kIid = MakeGuid("{00000001-0000-0000-C000-000000000046}");

  // A new object of the factory's class, its interface `iid` in `*object`.
  // CLASS_E_NOAGGREGATION when `outer` is given.
  virtual HRESULT CreateInstance(IUnknown* outer, const GUID& iid, void** object) = 0;
  // A non-zero `lock` keeps the module loaded until a matching unlock.
  virtual HRESULT LockServer(std::int32_t lock) = 0;

 protected:
  ~IClassFactory() = default;
};

inline constexpr GUID IID_IClassFactory = IClassFactory::kIid;

// Counts as a live object of its module while anyone holds it, so a host
// that keeps a factory keeps the module.
class ClassFactory final : public ComClass<ClassFactory, IClassFactory> {
  using Base = ComClass<ClassFactory, IClassFactory>;

 public:
  ClassFactory(ComModule& module, CreateFunction create) : Base(module), create_(create) {}

  HRESULT CreateInstance(IUnknown* outer, const GUID& iid, void** object) override;
  HRESULT LockServer(std::int32_t lock) override;

 private:
  CreateFunction create_;
};

}  // namespace platform::com
