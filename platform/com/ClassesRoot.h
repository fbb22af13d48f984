#pragma once
// The class registry a host reads: the current user's hive laid over the
// machine's. A value found in the user's hive wins; keys of both are seen.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/RegistryTree.h"

namespace platform::com {

enum class RegistryScope { Machine, User };

// Where the two hives live.
struct RegistryFiles {
  std::filesystem::path machine;
  std::filesystem::path user;  // empty when the user has no configuration folder

  // The machine's hive is $TARVO_MACHINE_REGISTRY or else
  // "/etc/tarvo/classes.reg"; the user's is "tarvo/classes.reg" in
  // $XDG_CONFIG_HOME (when absolute) or else in ~/.config.
  static RegistryFiles FromEnvironment();

  const std::filesystem::path& Of(RegistryScope scope) const {
    return scope == RegistryScope::Machine ? machine : user;
  }
};

class ClassesRoot {
 public:
  // Reads both hives. REGDB_E_READREGDB when either cannot be read.
  HRESULT Load(const RegistryFiles& files);

  bool HasKey(std::string_view path) const;
  std::optional<std::string> Value(std::string_view path, std::string_view name) const;
  // Names below `path` in either hive, each once (the user's spelling first).
  std::vector<std::string> SubKeys(std::string_view path) const;

 private:
  RegistryTree machine_;
  RegistryTree user_;
};

// The class a ProgID names (its "CLSID" subkey). CO_E_CLASSSTRING when the
// ProgID is not registered or names no well-formed CLSID.
HRESULT ClsidFromProgId(const ClassesRoot& root, std::string_view progId, GUID& clsid);

// The module file of an in-process class (CLSID\{...}\InprocServer32).
// REGDB_E_CLASSNOTREG when the class has none, or only a relative path.
HRESULT InprocServerOf(const ClassesRoot& root, const GUID& clsid, std::filesystem::path& module);

}  // namespace platform::com
