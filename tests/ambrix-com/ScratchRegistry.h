#pragma once
// A class registry of one test (machine and user hives in a scratch
// folder) with the registration tool and the page host run against it as
// child processes, the way an installer and a browser would.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/ClassesRoot.h"
#include "support/ChildProgram.h"
#include "support/TestAppFolder.h"

namespace com_tests {

#ifdef COM_PROBE_MODULE
inline const std::filesystem::path kProbeModule = COM_PROBE_MODULE;
#endif

class ScratchRegistry {
 public:
  std::filesystem::path Folder() const { return folder_.Path(); }
  std::filesystem::path MachineFile() const { return folder_ / "machine" / "classes.reg"; }
  // What XDG_CONFIG_HOME points at; the user's hive is below it.
  std::filesystem::path ConfigHome() const { return folder_ / "config"; }
  std::filesystem::path UserFile() const { return ConfigHome() / "tarvo" / "classes.reg"; }
  platform::com::RegistryFiles Files() const { return {MachineFile(), UserFile()}; }

  std::vector<std::string> Environment() const {
    return {"TARVO_MACHINE_REGISTRY=" + MachineFile().string(), "XDG_CONFIG_HOME=" + ConfigHome().string()};
  }

  // RegSvr with `args` (the module last).
  testing_support::ChildResult RegSvr(std::vector<std::string> args, const std::filesystem::path& folder = {}) const {
    args.insert(args.begin(), REGSVR_PROGRAM);
    return testing_support::RunChild(args, Environment(), folder);
  }

  // PageHost running `script`.
  testing_support::ChildResult Host(const std::string& script) const {
    const auto file = folder_ / "page.txt";
    std::ofstream(file, std::ios::binary) << script;
    return testing_support::RunChild({PAGE_HOST_PROGRAM, file.string()}, Environment());
  }

  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void Write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

 private:
  testing_support::TestAppFolder folder_{false};
};

#ifdef COM_PROBE_MODULE
// Replaces every "$MODULE" and "$DIR" in an expected text by the probe's
// path and folder.
inline std::string WithProbePaths(std::string text) {
  const std::pair<std::string, std::string> swaps[] = {{"$MODULE", kProbeModule.string()},
                                                       {"$DIR", kProbeModule.parent_path().string()}};
  for (const auto& [mark, value] : swaps)
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  return text;
}
#endif

// Whether a module file is mapped into this process.
inline bool IsMapped(const std::filesystem::path& module) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(module.string()) != std::string::npos) return true;
  return false;
}

}  // namespace com_tests
