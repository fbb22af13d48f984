// libAmbrix.so: the card control's module. Its one class CrdMan, the keys
// that register it, the state all its objects share, and the five exports.
//
// The shared state (settings, globals, terminal, card manager with its
// resend thread) is made when a host first asks for a class factory, right
// after it loaded the module, rather than inside the loader: every other
// static object of the module exists by then, and its teardown, which stops
// and joins every thread, comes before theirs both at unloading and at the
// end of the process.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>

#include "Ambrix/AmbrixLib.h"
#include "Ambrix/CityManager.h"
#include "Ambrix/ControlGlobals.h"
#include "Ambrix/ControlSettings.h"
#include "Ambrix/CrdMan.h"
#include "Ambrix/PosTerminal.h"
#include "platform/com/ComModule.h"
#include "platform/com/ModuleThreads.h"
#include "platform/settings/OperatorSettings.h"
#include "platform/version/VersionNote.h"

TARVO_VERSION_NOTE(1, 0, 1, 2);

namespace ambrix {
namespace {

using namespace platform::com;

HRESULT CreateCrdMan(ComModule& module, const GUID& iid, void** object);

constexpr RegistryEntry kCrdManKeys[] = {
    {"Ambrix.CrdMan.1", "", "CrdMan Class"},
    {"Ambrix.CrdMan.1\\CLSID", "", "{76056ABB-01BD-4C17-829E-5123C56C3F9E}"},
    {"Ambrix.CrdMan", "", "CrdMan Class"},
    {"Ambrix.CrdMan\\CLSID", "", "{76056ABB-01BD-4C17-829E-5123C56C3F9E}"},
    {"CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}", "", "CrdMan Class"},
    {"CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}\\Programmable", nullptr, nullptr},
    {"CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}\\InprocServer32", "", "%MODULE%"},
    {"CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}\\InprocServer32", "ThreadingModel", "Apartment"},
    {"CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}\\Control", nullptr, nullptr},
    // The module holds no bitmap 106; hosts that look for one find none.
    {"CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}\\ToolboxBitmap32", "", "%MODULE%, 106"},
    {"CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}\\MiscStatus", "", "0"},
    // Recompose on resize, can't link inside, inside-out, activate when
    // visible, invisible at run time, set client site first (0x20591).
    {"CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}\\MiscStatus\\1", "", "132497"},
    {"CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}\\TypeLib", "", "{39D5A47F-EAD6-48E0-AC3E-218C7FC4D0CD}"},
    {"CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}\\Version", "", "1.0"},
    {"TypeLib\\{39D5A47F-EAD6-48E0-AC3E-218C7FC4D0CD}\\1.0", "", "AmbrixLib"},
    {"TypeLib\\{39D5A47F-EAD6-48E0-AC3E-218C7FC4D0CD}\\1.0\\HELPDIR", "", "%MODULEDIR%"},
    {"Interface\\{353348FA-6ECE-4FF1-A536-8059305FF243}", "", "ICrdMan"},
    {"Interface\\{353348FA-6ECE-4FF1-A536-8059305FF243}\\TypeLib", "", "{39D5A47F-EAD6-48E0-AC3E-218C7FC4D0CD}"},
    {"Interface\\{353348FA-6ECE-4FF1-A536-8059305FF243}\\TypeLib", "Version", "1.0"},
};
// The parents (CLSID, TypeLib, Interface) stay.
constexpr const char* kCrdManRemoved[] = {
    "Ambrix.CrdMan.1",
    "Ambrix.CrdMan",
    "CLSID\\{76056ABB-01BD-4C17-829E-5123C56C3F9E}",
    "TypeLib\\{39D5A47F-EAD6-48E0-AC3E-218C7FC4D0CD}",
    "Interface\\{353348FA-6ECE-4FF1-A536-8059305FF243}",
};

constexpr ComClassEntry kClasses[] = {{CLSID_CrdMan, &CreateCrdMan, {kCrdManKeys, kCrdManRemoved}}};

constinit ComModule g_module{kClasses};

// The state every CrdMan object shares, in the order it is made.
class ControlModule {
 public:
  ControlModule() {
    // The operator's settings lie beside the module, whatever program loaded it.
    const std::filesystem::path module = ComModule::ModulePath();
    LoadControlSettings(module.empty() ? platform::OperatorSettings{}
                                       : platform::OperatorSettings::Load(module.parent_path() /
                                                                          platform::kOperatorSettingsFile));
    ResetControlGlobals(CurrentSettings());
    PosTerminalDevices devices;
    devices.startThread = [this](std::function<void()> body) { return m_threads.Start(std::move(body)); };
    devices.workerAbandoned = [this] { m_threads.HoldRunning(); };
    m_terminal.emplace(std::move(devices));
    InstallPosTerminal(&*m_terminal);
    // The resend thread keeps the module loaded while it runs.
    m_manager.emplace(ModuleHold{[] { g_module.Lock(); }, [] { g_module.Unlock(); }});
  }

  ~ControlModule() {
    m_manager.reset();
    InstallPosTerminal(nullptr);
    m_terminal.reset();
    m_threads.JoinAll();
  }

  CityManager& Manager() { return *m_manager; }

 private:
  ModuleThreads m_threads{g_module};
  std::optional<PosTerminal> m_terminal;
  std::optional<CityManager> m_manager;
};

ControlModule& State() {
  static ControlModule state;
  return state;
}

HRESULT CreateCrdMan(ComModule& module, const GUID& iid, void** object) {
  return CreateObject<CCrdMan>(module, iid, object, &State().Manager());
}

}  // namespace
}  // namespace ambrix

using platform::com::GUID;
using platform::com::HRESULT;

extern "C" TARVO_COM_EXPORT HRESULT DllGetClassObject(const GUID& clsid, const GUID& iid, void** object) {
  try {
    ambrix::State();
  } catch (const std::bad_alloc&) {
    return platform::com::E_OUTOFMEMORY;
  } catch (...) {
    return platform::com::E_UNEXPECTED;
  }
  return ambrix::g_module.GetClassObject(clsid, iid, object);
}
extern "C" TARVO_COM_EXPORT HRESULT DllCanUnloadNow() { return ambrix::g_module.CanUnloadNow(); }
extern "C" TARVO_COM_EXPORT HRESULT DllRegisterServer() { return ambrix::g_module.RegisterServer(); }
extern "C" TARVO_COM_EXPORT HRESULT DllUnregisterServer() { return ambrix::g_module.UnregisterServer(); }
extern "C" TARVO_COM_EXPORT HRESULT DllInstall(std::int32_t install, const char* commandLine) {
  return ambrix::g_module.Install(install, commandLine);
}
