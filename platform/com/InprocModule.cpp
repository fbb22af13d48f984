/*
 * Loads a component's shared object and forwards calls to the functions it exports. Load must
 * succeed first; after that each forwarding method looks its export up by name on every call, and
 * Call casts the address and invokes it. Unload first asks the module itself and keeps the handle
 * unless the answer is S_OK.
 */
#include "platform/com/InprocModule.h"

#include <dlfcn.h>

#include <system_error>
#include <utility>

namespace platform::com {
namespace {

using GetClassObjectFunction = HRESULT (*)(const GUID&, const GUID&, void**);
using PlainFunction = HRESULT (*)();
using InstallFunction = HRESULT (*)(std::int32_t, const char*);

template <class F, class... Args>
HRESULT Call(void* address, Args&&... args) {
  // F must be the export's true signature, since the cast from void* checks nothing.
  if (address == nullptr) return E_PROC_NOT_FOUND;
  return reinterpret_cast<F>(address)(std::forward<Args>(args)...);
}

}  // namespace

HRESULT InprocModule::Load(const std::filesystem::path& file) {
  // Loading over a live handle would lose the reference that Unload has to close.
  if (handle_ != nullptr) return E_UNEXPECTED;
  loadError_.clear();
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    loadError_ = file.string() + ": no such module file";
    return E_MOD_NOT_FOUND;
  }
  // A path without a slash would be searched for; this one is the file named.
  const auto path = std::filesystem::absolute(file, error);
  if (error) return E_MOD_NOT_FOUND;
  ::dlerror();
  // RTLD_NOW makes an unresolved function fail here instead of at its first call. The dlerror call
  // before it drops any older message, so the text read below belongs to this dlopen.
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = ::dlerror();
    loadError_ = why != nullptr ? why : "the module could not be loaded";
    return CO_E_ERRORINDLL;
  }
  return S_OK;
}

void* InprocModule::Export(const char* name) const { return handle_ == nullptr ? nullptr : ::dlsym(handle_, name); }

HRESULT InprocModule::GetClassObject(const GUID& clsid, const GUID& iid, void** object) const {
  if (handle_ == nullptr) return E_UNEXPECTED;
  return Call<GetClassObjectFunction>(Export("DllGetClassObject"), clsid, iid, object);
}

HRESULT InprocModule::CanUnloadNow() const {
  if (handle_ == nullptr) return E_UNEXPECTED;
  return Call<PlainFunction>(Export("DllCanUnloadNow"));
}

HRESULT InprocModule::RegisterServer() const {
  if (handle_ == nullptr) return E_UNEXPECTED;
  return Call<PlainFunction>(Export("DllRegisterServer"));
}

HRESULT InprocModule::UnregisterServer() const {
  if (handle_ == nullptr) return E_UNEXPECTED;
  return Call<PlainFunction>(Export("DllUnregisterServer"));
}

HRESULT InprocModule::Install(std::int32_t install, const char* commandLine) const {
  if (handle_ == nullptr) return E_UNEXPECTED;
  return Call<InstallFunction>(Export("DllInstall"), install, commandLine);
}

HRESULT InprocModule::Unload() {
  if (handle_ == nullptr) return S_OK;
  const HRESULT hr = CanUnloadNow();
  // S_FALSE is a success code, so Failed(hr) would not catch a module that is still in use.
  if (hr != S_OK) return hr;
  ::dlclose(handle_);
  handle_ = nullptr;
  return S_OK;
}

}  // namespace platform::com
