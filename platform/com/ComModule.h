#pragma once
// The module object of an in-process component (a .so that a host loads):
// its classes, the count of its live objects and server locks, and its
// registration. A component defines one, and its five exports call it.
//
// How a component is put together (tests/ambrix-com/probe is a complete one):
//
// 1. Each interface is a struct of pure virtual functions with its kIid
//    (Unknown.h). A dual interface derives from IDispatch and declares
//    `static const DispatchTable kDispatch;`, defined with DispMethod and
//    DispPropertyGet rows (DispatchBinding.h) in dispatch-id order.
// 2. The class derives from ComClass<CFoo, IFoo, IObjectSafety, ...> (dual
//    interface first; ComClass.h), takes the module in its constructor and
//    starts each member with `if (ApartmentCheck() != S_OK) return
//    RPC_E_WRONG_THREAD;` when it can be called through the vtable.
// 3. The registration keys are a RegistrationScript: rows of key, value name
//    (nullptr: the key alone; "": its default value) and data, where
//    "%MODULE%" stands for the module's absolute path and "%MODULEDIR%" for
//    its folder; plus the keys that unregistration deletes with everything
//    below them (their parents stay).
// 4. One ComClassEntry per creatable class: CLSID, the creation function
//    (&CreateObject<CFoo>, ComClass.h) and the registration script; one
//    `constinit ComModule g_module{kClasses};` in an anonymous namespace.
// 5. The exports, `extern "C" TARVO_COM_EXPORT`, each one line:
//      HRESULT DllGetClassObject(const GUID& clsid, const GUID& iid, void** object)
//          -> g_module.GetClassObject(clsid, iid, object)
//      HRESULT DllCanUnloadNow()                      -> g_module.CanUnloadNow()
//      HRESULT DllRegisterServer()                    -> g_module.RegisterServer()
//      HRESULT DllUnregisterServer()                  -> g_module.UnregisterServer()
//      HRESULT DllInstall(int32_t install, const char* commandLine)
//          -> g_module.Install(install, commandLine)
//    and the CMake target is made with tarvo_add_com_module, which exports
//    exactly these five.
//
// A thread the component starts holds Lock() while it runs, so
// DllCanUnloadNow says S_FALSE meanwhile, and is joined by a static object
// of the module at the latest: unloading runs the module's static
// destructors before its code goes away.
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#define TARVO_COM_EXPORT __attribute__((visibility("default")))

namespace platform::com {

class ComModule;
enum class RegistryScope;

// Creates an object of one class and stores its interface `iid` in `*object`.
using CreateFunction = HRESULT (*)(ComModule& module, const GUID& iid, void** object);

struct RegistryEntry {
  const char* key;   // path below the class root, names joined by '\\'
  const char* name;  // nullptr: create the key only; "": the key's default value
  const char* data;
};

struct RegistrationScript {
  std::span<const RegistryEntry> entries;
  std::span<const char* const> removedKeys;
};

struct ComClassEntry {
  GUID clsid;
  CreateFunction create;
  RegistrationScript registration;
};

class ComModule {
 public:
  explicit constexpr ComModule(std::span<const ComClassEntry> classes) : classes_(classes) {}
  ComModule(const ComModule&) = delete;
  ComModule& operator=(const ComModule&) = delete;

  // DllGetClassObject: a class factory of `clsid`. CLASS_E_CLASSNOTAVAILABLE
  // for a class the module does not have.
  HRESULT GetClassObject(const GUID& clsid, const GUID& iid, void** object);
  // DllCanUnloadNow: S_OK when no object, class factory or lock is alive,
  // else S_FALSE.
  HRESULT CanUnloadNow() const;
  // DllRegisterServer / DllUnregisterServer: every class's script, for the
  // machine. One transaction: either all keys are written or none.
  HRESULT RegisterServer();
  HRESULT UnregisterServer();
  // DllInstall: a command line equal to "user" (any letter case) makes this
  // call work on the current user's classes. Installing registers and, when
  // that fails, unregisters again and returns the registration's failure.
  HRESULT Install(std::int32_t install, const char* commandLine);

  // Counts of live objects (ComClass keeps them) and of locks (class factory
  // LockServer, threads of the component).
  void ObjectCreated() { objects_.fetch_add(1); }
  void ObjectDestroyed() { objects_.fetch_sub(1); }
  void Lock() { locks_.fetch_add(1); }
  // E_UNEXPECTED (and no change) when no lock is held.
  HRESULT Unlock();

  // The absolute path of the loaded module this code is linked into.
  static std::string ModulePath();

 private:
  HRESULT Register(RegistryScope scope);
  HRESULT Unregister(RegistryScope scope);

  std::span<const ComClassEntry> classes_;
  std::atomic<std::int32_t> objects_{0};
  std::atomic<std::int32_t> locks_{0};
};

}  // namespace platform::com
