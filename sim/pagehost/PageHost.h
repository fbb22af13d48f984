#pragma once
// Test equipment: does with a control what a browser does with an <object>
// on a page. It finds the ProgID's class and module in the class registry,
// loads the module, creates the object through its class factory, insists
// that the object takes the untrusted-caller safety option (as a browser
// does for script from the web), and then calls members by name through
// IDispatch. The module is unloaded only when DllCanUnloadNow allows it.
// One object at a time, on the thread that created the host.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ClassesRoot.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/InprocModule.h"

namespace pagehost {

using platform::com::HRESULT;
using platform::com::Variant;

class PageHost {
 public:
  explicit PageHost(platform::com::RegistryFiles files);
  // Close().
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // Creates the object of `progId`. On failure nothing is left alive, the
  // module is unloaded when it allows it, and Error() says why. Results:
  // the registry's (REGDB_E_READREGDB, CO_E_CLASSSTRING,
  // REGDB_E_CLASSNOTREG), the loader's (E_MOD_NOT_FOUND, CO_E_ERRORINDLL),
  // the module's, E_ACCESSDENIED when the object is not safe for untrusted
  // callers, E_UNEXPECTED when an object exists already.
  HRESULT Create(std::string_view progId);

  // Calls the member `name` with `args` (in script order) and `flags`
  // (DISPATCH_METHOD or DISPATCH_PROPERTYGET); `out` receives its out value.
  // The name lookup's or the call's result.
  HRESULT Call(std::string_view name, std::uint16_t flags, const std::vector<Variant>& args, Variant& out);

  // Releases the object, then unloads the module when DllCanUnloadNow says
  // S_OK. Returns that answer (S_OK when no module is loaded).
  HRESULT Close();

  platform::com::IDispatch* Object() const { return object_.Get(); }
  const platform::com::InprocModule& Module() const { return module_; }
  bool ModuleLoaded() const { return module_.Loaded(); }
  const std::string& Error() const { return error_; }

 private:
  HRESULT Fail(HRESULT hr, std::string why);
  HRESULT LoadModule(const std::filesystem::path& file);
  HRESULT Activate(const platform::com::GUID& clsid, std::string& why);

  platform::com::RegistryFiles files_;
  platform::com::InprocModule module_;
  std::filesystem::path modulePath_;
  platform::com::ComPtr<platform::com::IDispatch> object_;
  std::string error_;
};

}  // namespace pagehost
