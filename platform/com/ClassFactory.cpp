/*
 * Creates objects through the stored creation function, once the pointer, thread and aggregation
 * checks pass, and maps LockServer onto the module's lock count.
 */
#include "platform/com/ClassFactory.h"

namespace platform::com {

HRESULT ClassFactory::CreateInstance(IUnknown* outer, const GUID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (const HRESULT hr = ApartmentCheck(); hr != S_OK) return hr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return create_(Module(), iid, object);
}

HRESULT ClassFactory::LockServer(std::int32_t lock) {
  if (lock != 0) {
    Module().Lock();
    return S_OK;
  }
  return Module().Unlock();
}

}  // namespace platform::com
