/*
 * Finds the machine and user hive files, loads them into two trees and answers lookups with the
 * user's tree first. FromEnvironment picks the paths, Load reads them, and the free functions then
 * resolve a ProgID to a class id and a class id to a module path. Both of these go through Value
 * with an empty name, so a user's entry overrides the machine's there too.
 */
#include "platform/com/ClassesRoot.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/com/RegistryFile.h"

namespace platform::com {
namespace {

// Falls back to the password database when HOME is unset or relative, and gives an empty path when
// neither source is absolute. The entry's strings live in `buffer`, so they are copied into the
// returned path before it goes.
std::filesystem::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

bool SameAscii(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

RegistryFiles RegistryFiles::FromEnvironment() {
  RegistryFiles files;
  const char* machine = std::getenv("TARVO_MACHINE_REGISTRY");
  files.machine = machine != nullptr && machine[0] != '\0' ? machine : "/etc/tarvo/classes.reg";
  std::filesystem::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else if (const auto home = HomeFolder(); !home.empty()) {
    config = home / ".config";
  }
  if (!config.empty()) files.user = config / "tarvo" / "classes.reg";
  return files;
}

HRESULT ClassesRoot::Load(const RegistryFiles& files) {
  RegistryTree machine;
  RegistryTree user;
  // Reading into locals first means a failure in either hive leaves both trees of an earlier Load
  // untouched.
  if (const HRESULT hr = RegistryFile(files.machine).Load(machine); Failed(hr)) return hr;
  if (!files.user.empty())
    if (const HRESULT hr = RegistryFile(files.user).Load(user); Failed(hr)) return hr;
  machine_ = std::move(machine);
  user_ = std::move(user);
  return S_OK;
}

bool ClassesRoot::HasKey(std::string_view path) const { return user_.HasKey(path) || machine_.HasKey(path); }

std::optional<std::string> ClassesRoot::Value(std::string_view path, std::string_view name) const {
  // Tests presence, not content: an empty text in the user's hive still hides the machine's value.
  if (auto value = user_.Value(path, name)) return value;
  return machine_.Value(path, name);
}

std::vector<std::string> ClassesRoot::SubKeys(std::string_view path) const {
  auto names = user_.SubKeys(path);
  // With "Foo" in the user's hive and "foo" in the machine's, only "Foo" is returned.
  for (auto& name : machine_.SubKeys(path))
    if (std::none_of(names.begin(), names.end(), [&](const std::string& seen) { return SameAscii(seen, name); }))
      names.push_back(std::move(name));
  return names;
}

HRESULT ClsidFromProgId(const ClassesRoot& root, std::string_view progId, GUID& clsid) {
  // A backslash joins key names, so one inside the ProgID would look up a deeper key.
  if (progId.empty() || progId.find('\\') != std::string_view::npos) return CO_E_CLASSSTRING;
  const auto text = root.Value(std::string(progId) + "\\CLSID", "");
  if (!text) return CO_E_CLASSSTRING;
  const auto parsed = GuidFromString(*text);
  if (!parsed) return CO_E_CLASSSTRING;
  clsid = *parsed;
  return S_OK;
}

HRESULT InprocServerOf(const ClassesRoot& root, const GUID& clsid, std::filesystem::path& module) {
  const auto path = root.Value("CLSID\\" + GuidToString(clsid) + "\\InprocServer32", "");
  if (!path || path->empty() || path->front() != '/') return REGDB_E_CLASSNOTREG;
  module = *path;
  return S_OK;
}

}  // namespace platform::com
