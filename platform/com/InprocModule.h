#pragma once
// An in-process component module loaded by a host or the registration tool:
// the .so and its five exports. Each export that the module lacks gives
// E_PROC_NOT_FOUND; all give E_UNEXPECTED while nothing is loaded.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

namespace platform::com {

class InprocModule {
 public:
  InprocModule() = default;
  // Unload(): a module still in use stays loaded for the rest of the process.
  ~InprocModule() { Unload(); }
  InprocModule(const InprocModule&) = delete;
  InprocModule& operator=(const InprocModule&) = delete;

  // Loads the module file (resolving all its symbols now, keeping them to
  // itself). E_MOD_NOT_FOUND when there is no such file, CO_E_ERRORINDLL
  // when it cannot be loaded (LoadError() says why), E_UNEXPECTED when a
  // module is loaded already.
  HRESULT Load(const std::filesystem::path& file);
  bool Loaded() const { return handle_ != nullptr; }
  const std::string& LoadError() const { return loadError_; }

  HRESULT GetClassObject(const GUID& clsid, const GUID& iid, void** object) const;
  HRESULT CanUnloadNow() const;
  HRESULT RegisterServer() const;
  HRESULT UnregisterServer() const;
  HRESULT Install(std::int32_t install, const char* commandLine) const;

  // Asks DllCanUnloadNow and unloads the module only when it says S_OK
  // (a module without that export is never unloaded). Returns its answer;
  // S_OK when nothing is loaded.
  HRESULT Unload();

 private:
  void* Export(const char* name) const;

  void* handle_ = nullptr;
  std::string loadError_;
};

}  // namespace platform::com
