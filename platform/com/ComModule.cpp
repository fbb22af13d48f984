/*
 * Serves a module's class table: it hands out class factories, tracks what keeps the module
 * loaded, and writes or removes its registry keys. GetClassObject wraps the matching row's
 * creation function in a ClassFactory. Registration turns a scope into a hive file and replays the
 * table's rows inside a RegistryFile::Edit callback. The object and lock counts are atomic, and
 * CanUnloadNow needs both at zero.
 */
#include "platform/com/ComModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/com/ClassFactory.h"
#include "platform/com/ClassesRoot.h"
#include "platform/com/RegistryFile.h"

namespace platform::com {
namespace {

bool IsUserCommandLine(const char* commandLine) {
  if (commandLine == nullptr) return false;
  const std::string_view text(commandLine);
  constexpr std::string_view kUser = "user";
  if (text.size() != kUser.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != kUser[i]) return false;
  }
  return true;
}

// Makes one pass from left to right and never rescans inserted text, so a path that itself
// contains "%MODULE%" stays as it is. With folder "/opt/x", "%MODULEDIR%/a" becomes "/opt/x/a";
// the closing percent sign keeps the shorter marker from matching there.
std::string Substitute(std::string_view data, const std::string& module, const std::string& folder) {
  constexpr std::string_view kModule = "%MODULE%";
  constexpr std::string_view kFolder = "%MODULEDIR%";
  std::string out;
  while (!data.empty()) {
    if (data.starts_with(kModule)) {
      out += module;
      data.remove_prefix(kModule.size());
    } else if (data.starts_with(kFolder)) {
      out += folder;
      data.remove_prefix(kFolder.size());
    } else {
      out += data.front();
      data.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace

HRESULT ComModule::GetClassObject(const GUID& clsid, const GUID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  for (const auto& entry : classes_)
    if (entry.clsid == clsid) return CreateObject<ClassFactory>(*this, iid, object, entry.create);
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ComModule::CanUnloadNow() const { return objects_.load() == 0 && locks_.load() == 0 ? S_OK : S_FALSE; }

HRESULT ComModule::RegisterServer() { return Register(RegistryScope::Machine); }

HRESULT ComModule::UnregisterServer() { return Unregister(RegistryScope::Machine); }

HRESULT ComModule::Install(std::int32_t install, const char* commandLine) {
  const RegistryScope scope = IsUserCommandLine(commandLine) ? RegistryScope::User : RegistryScope::Machine;
  if (install == 0) return Unregister(scope);
  const HRESULT hr = Register(scope);
  // Works from the script's removedKeys, not from what this call wrote, so keys of an earlier
  // registration under those names go too.
  if (Failed(hr)) Unregister(scope);
  return hr;
}

HRESULT ComModule::Unlock() {
  std::int32_t held = locks_.load();
  // A failed exchange reloads `held`, so the test for zero runs again on the fresh count. A plain
  // decrement could go below zero when two threads release the last lock together.
  do {
    if (held <= 0) return E_UNEXPECTED;
  } while (!locks_.compare_exchange_weak(held, held - 1));
  return S_OK;
}

std::string ComModule::ModulePath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ComModule::ModulePath), &info) == 0 || info.dli_fname == nullptr ||
      info.dli_fname[0] == '\0')
    return {};
  std::error_code error;
  // The loader may report a relative name, which is resolved against the working directory at the
  // time of this call.
  const auto path = std::filesystem::absolute(info.dli_fname, error);
  return error ? std::string() : path.lexically_normal().string();
}

HRESULT ComModule::Register(RegistryScope scope) {
  const auto files = RegistryFiles::FromEnvironment();
  const auto& file = files.Of(scope);
  const std::string module = ModulePath();
  if (file.empty() || module.empty()) return SELFREG_E_CLASS;
  const std::string folder = std::filesystem::path(module).parent_path().string();
  return RegistryFile(file).Edit([&](RegistryTree& tree) -> HRESULT {
    for (const auto& entry : classes_) {
      for (const auto& row : entry.registration.entries) {
        // A null name creates just the key. Null data becomes an empty text, because a string_view
        // must not be built from a null pointer.
        const bool done =
            row.name == nullptr
                ? tree.CreateKey(row.key)
                : tree.SetValue(row.key, row.name, Substitute(row.data != nullptr ? row.data : "", module, folder));
        if (!done) return SELFREG_E_CLASS;
      }
    }
    return S_OK;
  });
}

HRESULT ComModule::Unregister(RegistryScope scope) {
  const auto files = RegistryFiles::FromEnvironment();
  const auto& file = files.Of(scope);
  // The user's path is empty when no absolute configuration or home folder was found. The module's
  // own path is not needed, since removal goes by key name alone.
  if (file.empty()) return SELFREG_E_CLASS;
  return RegistryFile(file).Edit([&](RegistryTree& tree) -> HRESULT {
    for (const auto& entry : classes_)
      for (const char* key : entry.registration.removedKeys) tree.DeleteTree(key);
    return S_OK;
  });
}

}  // namespace platform::com
