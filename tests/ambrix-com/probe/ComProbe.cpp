// A test component: three classes on one dual interface, IObjectSafety on
// two of them, registration keys shaped like a control's, the five exports.
#include <cstdint>
#include <limits>

#include "ProbeInterfaces.h"
#include "platform/com/ComClass.h"
#include "platform/com/ComModule.h"
#include "platform/com/DispatchBinding.h"
#include "platform/com/ObjectSafety.h"

namespace com_probe {
namespace {

using namespace platform::com;

// Implements the IComProbe methods once for the concrete classes below, with Extra adding further
// interfaces. Each method checks the apartment before it looks at its pointers, so a call from the
// wrong thread gets RPC_E_WRONG_THREAD even with a null output, and nothing is written.
template <class Derived, class... Extra>
class ProbeMembers : public ComClass<Derived, IComProbe, Extra...> {
  using Base = ComClass<Derived, IComProbe, Extra...>;

 public:
  explicit ProbeMembers(ComModule& module) : Base(module) {}

  // Returns a new string that the caller must free. A null input is echoed as an empty text,
  // because BstrText reads null that way.
  HRESULT Echo(BSTR text, BSTR* copy) override {
    if (this->ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
    if (copy == nullptr) return E_POINTER;
    *copy = SysAllocStringLen(BstrText(text));
    return *copy != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* sum) override {
    if (this->ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
    if (sum == nullptr) return E_POINTER;
    // Widening one operand first makes the addition 64-bit, so it cannot overflow. For 2147483647
    // + 1 the total is 2147483648, which is above the limit, and the call returns DISP_E_OVERFLOW
    // without writing the sum.
    const std::int64_t total = std::int64_t{a} + b;
    if (total < std::numeric_limits<std::int32_t>::min() || total > std::numeric_limits<std::int32_t>::max())
      return DISP_E_OVERFLOW;
    *sum = static_cast<std::int32_t>(total);
    return S_OK;
  }
  HRESULT get_Name(BSTR* name) override {
    if (this->ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
    if (name == nullptr) return E_POINTER;
    *name = SysAllocString("ComProbe");
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Sign(std::int32_t value, std::int32_t* sign) override {
    if (this->ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
    if (sign == nullptr) return E_POINTER;
    *sign = value > 0 ? 1 : value < 0 ? -1 : 0;
    // A negative value still succeeds: -5 stores -1 and returns S_FALSE, so a caller that compares
    // with S_OK alone would take it for a failure.
    return value < 0 ? S_FALSE : S_OK;
  }
  HRESULT Refuse(BSTR*) override { return this->ApartmentCheck() != S_OK ? RPC_E_WRONG_THREAD : E_FAIL; }
  // Succeeds without touching its output, so the caller has to set the pointer to null beforehand.
  HRESULT Quiet(BSTR*) override { return this->ApartmentCheck(); }
  // Counts bytes from the length prefix, so zero bytes inside the text are included, and a null
  // text gives 0.
  HRESULT Length(BSTR text, std::int32_t* bytes) override {
    if (this->ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
    if (bytes == nullptr) return E_POINTER;
    *bytes = static_cast<std::int32_t>(SysStringLen(text));
    return S_OK;
  }
};

// IObjectSafety the way a control offers it: `supported` options, none
// enabled at first.
class CComProbe final : public ProbeMembers<CComProbe, IObjectSafety> {
 public:
  CComProbe(ComModule& module, std::uint32_t supported) : ProbeMembers(module), safety_(supported) {}

  HRESULT GetInterfaceSafetyOptions(const GUID& iid, std::uint32_t* supported, std::uint32_t* enabled) override {
    if (ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
    // The lambda lets the options object ask this object about iid without knowing its class.
    return safety_.Get([&] { return Queried(iid); }, supported, enabled);
  }
  HRESULT SetInterfaceSafetyOptions(const GUID& iid, std::uint32_t mask, std::uint32_t enabled) override {
    if (ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
    return safety_.Set([&] { return Queried(iid); }, mask, enabled);
  }

 private:
  // Held per object, so options enabled on one instance do not carry over to another.
  SafetyOptions safety_;
};

// Passes no Extra interface, so unlike CComProbe it does not implement IObjectSafety.
class CSealedProbe final : public ProbeMembers<CSealedProbe> {
 public:
  explicit CSealedProbe(ComModule& module) : ProbeMembers(module) {}
};

// The third argument of a method row names the input parameters, separated by blanks, as in "a b"
// for Add; outputs are not named. The ids are written out, so reordering rows does not change the
// number a caller uses.
constexpr DispatchMember kMembers[] = {
    DispMethod<&IComProbe::Echo>("Echo", 1, "text", "method Echo"),
    DispMethod<&IComProbe::Add>("Add", 2, "a b", "method Add"),
    DispPropertyGet<&IComProbe::get_Name>("Name", 3, "property Name"),
    DispMethod<&IComProbe::Sign>("Sign", 4, "value", "method Sign"),
    DispMethod<&IComProbe::Refuse>("Refuse", 5, "", "method Refuse"),
    DispMethod<&IComProbe::Quiet>("Quiet", 6, "", nullptr),
    DispMethod<&IComProbe::Length>("Length", 7, "text", "method Length"),
};

// The last argument reaches the CComProbe constructor as the set of supported options.
HRESULT CreateProbe(ComModule& module, const GUID& iid, void** object) {
  return CreateObject<CComProbe>(module, iid, object, INTERFACESAFE_FOR_UNTRUSTED_CALLER);
}
// Builds the same class with no supported options, so the object offers IObjectSafety but has
// nothing to enable. The explicit type matches the constructor parameter.
HRESULT CreateWary(ComModule& module, const GUID& iid, void** object) {
  return CreateObject<CComProbe>(module, iid, object, std::uint32_t{0});
}

// Each row holds a key path, a value name and its data; an empty name means the default value, and
// the nulls at Programmable ask for a key without values. A client gets from the ProgID to the
// CLSID and from there to InprocServer32, so the GUID text must agree with kProbeClsid.
constexpr RegistryEntry kProbeKeys[] = {
    {"ComProbe.Probe.1", "", "Probe Class"},
    {"ComProbe.Probe.1\\CLSID", "", "{ECC04151-ED29-4FC2-8D07-16C170BB1B57}"},
    {"ComProbe.Probe", "", "Probe Class"},
    {"ComProbe.Probe\\CLSID", "", "{ECC04151-ED29-4FC2-8D07-16C170BB1B57}"},
    {"ComProbe.Probe\\CurVer", "", "ComProbe.Probe.1"},
    {"CLSID\\{ECC04151-ED29-4FC2-8D07-16C170BB1B57}", "", "Probe Class"},
    {"CLSID\\{ECC04151-ED29-4FC2-8D07-16C170BB1B57}\\Programmable", nullptr, nullptr},
    {"CLSID\\{ECC04151-ED29-4FC2-8D07-16C170BB1B57}\\InprocServer32", "", "%MODULE%"},
    {"CLSID\\{ECC04151-ED29-4FC2-8D07-16C170BB1B57}\\InprocServer32", "ThreadingModel", "Apartment"},
    {"CLSID\\{ECC04151-ED29-4FC2-8D07-16C170BB1B57}\\ToolboxBitmap32", "", "%MODULE%, 106"},
    {"CLSID\\{ECC04151-ED29-4FC2-8D07-16C170BB1B57}\\TypeLib", "", "{A852E3D6-CB02-4FC1-A570-292CC085D091}"},
    {"CLSID\\{ECC04151-ED29-4FC2-8D07-16C170BB1B57}\\Version", "", "1.0"},
    {"TypeLib\\{A852E3D6-CB02-4FC1-A570-292CC085D091}\\1.0", "", "ComProbeLib"},
    {"TypeLib\\{A852E3D6-CB02-4FC1-A570-292CC085D091}\\1.0\\HELPDIR", "", "%MODULEDIR%"},
    {"Interface\\{FD13855F-65AA-45B6-AB93-48E9DB834259}", "", "IComProbe"},
    {"Interface\\{FD13855F-65AA-45B6-AB93-48E9DB834259}\\TypeLib", "", "{A852E3D6-CB02-4FC1-A570-292CC085D091}"},
    {"Interface\\{FD13855F-65AA-45B6-AB93-48E9DB834259}\\TypeLib", "Version", "1.0"},
};
// Lists only the top of each subtree, so InprocServer32 goes together with its CLSID key. The
// shared parents CLSID, TypeLib and Interface must stay out, as other components register below
// them. A new top key in kProbeKeys needs an entry here too.
constexpr const char* kProbeRemoved[] = {
    "ComProbe.Probe.1",
    "ComProbe.Probe",
    "CLSID\\{ECC04151-ED29-4FC2-8D07-16C170BB1B57}",
    "TypeLib\\{A852E3D6-CB02-4FC1-A570-292CC085D091}",
    "Interface\\{FD13855F-65AA-45B6-AB93-48E9DB834259}",
};

constexpr RegistryEntry kWaryKeys[] = {
    {"ComProbe.Wary", "", "Wary Class"},
    {"ComProbe.Wary\\CLSID", "", "{D155CBE5-AB2E-4F30-994C-CA0B58E6074E}"},
    {"CLSID\\{D155CBE5-AB2E-4F30-994C-CA0B58E6074E}", "", "Wary Class"},
    {"CLSID\\{D155CBE5-AB2E-4F30-994C-CA0B58E6074E}\\InprocServer32", "", "%MODULE%"},
    {"CLSID\\{D155CBE5-AB2E-4F30-994C-CA0B58E6074E}\\InprocServer32", "ThreadingModel", "Apartment"},
};
constexpr const char* kWaryRemoved[] = {"ComProbe.Wary", "CLSID\\{D155CBE5-AB2E-4F30-994C-CA0B58E6074E}"};

constexpr RegistryEntry kSealedKeys[] = {
    {"ComProbe.Sealed", "", "Sealed Class"},
    {"ComProbe.Sealed\\CLSID", "", "{93A241F8-9BE0-48D0-8EA7-641689B0B24A}"},
    {"CLSID\\{93A241F8-9BE0-48D0-8EA7-641689B0B24A}", "", "Sealed Class"},
    {"CLSID\\{93A241F8-9BE0-48D0-8EA7-641689B0B24A}\\InprocServer32", "", "%MODULE%"},
    {"CLSID\\{93A241F8-9BE0-48D0-8EA7-641689B0B24A}\\InprocServer32", "ThreadingModel", "Apartment"},
};
constexpr const char* kSealedRemoved[] = {"ComProbe.Sealed", "CLSID\\{93A241F8-9BE0-48D0-8EA7-641689B0B24A}"};

// Ties each CLSID to its factory and its registration rows. CSealedProbe is built from the module
// alone, so CreateObject already has the factory signature and needs no wrapper like the two
// above.
constexpr ComClassEntry kClasses[] = {
    {kProbeClsid, &CreateProbe, {kProbeKeys, kProbeRemoved}},
    {kWaryClsid, &CreateWary, {kWaryKeys, kWaryRemoved}},
    {kSealedClsid, &CreateObject<CSealedProbe>, {kSealedKeys, kSealedRemoved}},
};

// The one module object behind all five exports. With constinit it is initialized at compile time,
// so it does not depend on the order in which other globals are constructed.
constinit ComModule g_module{kClasses};

}  // namespace

const DispatchTable IComProbe::kDispatch{"IComProbe", IComProbe::kIid, kMembers};

}  // namespace com_probe

using platform::com::GUID;
using platform::com::HRESULT;

// C linkage keeps the export name unmangled, so that a host can look it up by name after loading
// the module.
extern "C" TARVO_COM_EXPORT HRESULT DllGetClassObject(const GUID& clsid, const GUID& iid, void** object) {
  return com_probe::g_module.GetClassObject(clsid, iid, object);
}
extern "C" TARVO_COM_EXPORT HRESULT DllCanUnloadNow() { return com_probe::g_module.CanUnloadNow(); }
extern "C" TARVO_COM_EXPORT HRESULT DllRegisterServer() { return com_probe::g_module.RegisterServer(); }
extern "C" TARVO_COM_EXPORT HRESULT DllUnregisterServer() { return com_probe::g_module.UnregisterServer(); }
extern "C" TARVO_COM_EXPORT HRESULT DllInstall(std::int32_t install, const char* commandLine) {
  return com_probe::g_module.Install(install, commandLine);
}
