/*
 * Creates a scriptable object from a loaded module and calls it by name. Create goes from ProgID
 * to class id to module file, then LoadModule and Activate take over; Call works on the object
 * they leave in object_. Once the checks in Create have passed, a failure ends in Fail, which
 * records the text and tears down what was built. The object's code lives in the module, so
 * object_ is released before module_ is unloaded, and modulePath_ names the module for as long as
 * it stays loaded.
 */
#include "PageHost.h"

#include <cstdio>
#include <utility>

#include "platform/com/ClassFactory.h"
#include "platform/com/ObjectSafety.h"

namespace pagehost {

using namespace platform::com;

namespace {

// HResultName may return null; the number then stands alone. The buffer holds the ten characters
// of 0xHHHHHHHH and the terminator.
std::string Code(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  const char* name = HResultName(hr);
  return name != nullptr ? std::string(name) + " (" + text + ")" : std::string(text);
}

HRESULT Refuse(HRESULT hr, std::string text, std::string& why) {
  why = std::move(text);
  return hr;
}

}  // namespace

PageHost::PageHost(RegistryFiles files) : files_(std::move(files)) {}

PageHost::~PageHost() { Close(); }

// The path is kept when the module declines to unload, because LoadModule compares it with the
// next file.
HRESULT PageHost::Fail(HRESULT hr, std::string why) {
  error_ = std::move(why);
  object_.Reset();
  if (module_.Loaded() && module_.Unload() == S_OK) modulePath_.clear();
  return hr;
}

HRESULT PageHost::Create(std::string_view progId) {
  error_.clear();
  // Returned without Fail, which would release the object that exists; Error() stays empty here.
  if (object_) return E_UNEXPECTED;
  ClassesRoot root;
  if (const HRESULT hr = root.Load(files_); Failed(hr)) return Fail(hr, "the class registry cannot be read");
  GUID clsid;
  if (const HRESULT hr = ClsidFromProgId(root, progId, clsid); Failed(hr))
    return Fail(hr, std::string(progId) + " is not registered");
  std::filesystem::path file;
  if (const HRESULT hr = InprocServerOf(root, clsid, file); Failed(hr))
    return Fail(hr, GuidToString(clsid) + " has no in-process module");
  // LoadModule has already gone through Fail; a second call would replace its text.
  if (const HRESULT hr = LoadModule(file); Failed(hr)) return hr;
  // Activate's references are gone once it returns, so a refusal can unload.
  std::string why;
  if (const HRESULT hr = Activate(clsid, why); Failed(hr)) return Fail(hr, why);
  return S_OK;
}

HRESULT PageHost::LoadModule(const std::filesystem::path& file) {
  if (module_.Loaded()) {
    // A module kept from an earlier object serves only its own classes.
    if (file == modulePath_) return S_OK;
    // Fail also tries to unload the other module, so a repeated Create can succeed once that
    // module lets go.
    return Fail(E_UNEXPECTED, modulePath_.string() + " is still loaded");
  }
  if (const HRESULT hr = module_.Load(file); Failed(hr)) return Fail(hr, module_.LoadError());
  modulePath_ = file;
  return S_OK;
}

HRESULT PageHost::Activate(const GUID& clsid, std::string& why) {
  ComPtr<IUnknown> unknown;
  {
    ComPtr<IClassFactory> factory;
    if (const HRESULT hr = module_.GetClassObject(clsid, IClassFactory::kIid, factory.OutVoid()); Failed(hr))
      return Refuse(hr, "DllGetClassObject failed: " + Code(hr), why);
    if (const HRESULT hr = factory->CreateInstance(nullptr, IUnknown::kIid, unknown.OutVoid()); Failed(hr))
      return Refuse(hr, "CreateInstance failed: " + Code(hr), why);
  }
  // Script from a page is an untrusted caller: the control must say it is
  // safe for that and take the option, or it is not scripted at all.
  ComPtr<IObjectSafety> safety;
  if (const HRESULT hr = unknown.As(safety); Failed(hr))
    return Refuse(E_ACCESSDENIED, "the control has no IObjectSafety: " + Code(hr), why);
  // Starting from 0, a control that reports success but writes nothing is refused below.
  std::uint32_t supported = 0;
  std::uint32_t enabled = 0;
  if (const HRESULT hr = safety->GetInterfaceSafetyOptions(IDispatch::kIid, &supported, &enabled); Failed(hr))
    return Refuse(E_ACCESSDENIED, "GetInterfaceSafetyOptions failed: " + Code(hr), why);
  if ((supported & INTERFACESAFE_FOR_UNTRUSTED_CALLER) == 0)
    return Refuse(E_ACCESSDENIED, "the control is not safe for untrusted callers", why);
  // The first argument selects which options change, the second gives their new state; naming the
  // same bit in both turns it on.
  if (const HRESULT hr = safety->SetInterfaceSafetyOptions(IDispatch::kIid, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                           INTERFACESAFE_FOR_UNTRUSTED_CALLER);
      Failed(hr))
    return Refuse(E_ACCESSDENIED, "the control declined the untrusted-caller option: " + Code(hr), why);
  safety.Reset();
  // object_ is set last, so Call cannot reach an object that has not taken the option.
  if (const HRESULT hr = unknown.As(object_); Failed(hr))
    return Refuse(hr, "the control has no IDispatch: " + Code(hr), why);
  return S_OK;
}

// Clearing `out` first means a failed lookup leaves it empty, not holding the previous value. The
// parameters point into `args`, which must stay unchanged during Invoke.
HRESULT PageHost::Call(std::string_view name, std::uint16_t flags, const std::vector<Variant>& args, Variant& out) {
  out.Clear();
  if (!object_) return E_UNEXPECTED;
  const std::string text(name);
  const char* names[] = {text.c_str()};
  std::int32_t dispId = DISPID_UNKNOWN;
  if (const HRESULT hr = object_->GetIDsOfNames(IID_NULL, names, 1, 0, &dispId); Failed(hr)) return hr;
  const DispParams params{args.data(), static_cast<std::uint32_t>(args.size())};
  std::uint32_t argError = 0;
  return object_->Invoke(dispId, IID_NULL, 0, flags, &params, &out, &argError);
}

// Any answer but S_OK leaves modulePath_ set, so a later Create for the same file can reuse the
// module.
HRESULT PageHost::Close() {
  object_.Reset();
  const HRESULT hr = module_.Unload();
  if (hr == S_OK) modulePath_.clear();
  return hr;
}

}  // namespace pagehost
