// Registers or unregisters a component module by calling its exports, as
// regsvr32 does:
//
//   RegSvr [-u] [-s] [-i[:COMMANDLINE] [-n]] MODULE.so
//
//   (none)  DllRegisterServer        -u      DllUnregisterServer
//   -i      DllRegisterServer, then DllInstall(1, COMMANDLINE)
//   -u -i   DllInstall(0, COMMANDLINE), then DllUnregisterServer
//   -n      with -i: DllInstall only    -s      no message on success
//
// "-n -i:user" registers for the current user only. Exit status: 0 done,
// 1 bad arguments, 3 the module did not load, 4 it lacks the entry point,
// 5 the entry point failed.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/com/HResult.h"
#include "platform/com/InprocModule.h"

namespace {

using platform::com::HRESULT;

enum ExitCode { kDone = 0, kBadArguments = 1, kLoadFailed = 3, kNoEntry = 4, kCallFailed = 5 };

struct Options {
  bool unregister = false;
  bool silent = false;
  bool install = false;
  bool noRegister = false;
  std::string commandLine;
  std::string module;
};

std::optional<Options> ParseArguments(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-u") {
      options.unregister = true;
    } else if (arg == "-s") {
      options.silent = true;
    } else if (arg == "-n") {
      options.noRegister = true;
    } else if (arg == "-i") {
      options.install = true;
    } else if (arg.starts_with("-i:")) {
      options.install = true;
      options.commandLine = arg.substr(3);
    } else if (arg.starts_with("-") || !options.module.empty()) {
      return std::nullopt;
    } else {
      options.module = arg;
    }
  }
  if (options.module.empty() || (options.noRegister && !options.install)) return std::nullopt;
  return options;
}

std::string Describe(HRESULT hr) {
  char text[64];
  const char* name = platform::com::HResultName(hr);
  std::snprintf(text, sizeof text, "0x%08X%s%s%s", static_cast<unsigned>(hr), name != nullptr ? " (" : "",
                name != nullptr ? name : "", name != nullptr ? ")" : "");
  return text;
}

// Runs one entry point and reports it; the exit code it earns.
int Report(const Options& options, const char* entry, HRESULT hr) {
  if (hr == platform::com::E_PROC_NOT_FOUND) {
    std::fprintf(stderr, "%s: no entry point %s\n", options.module.c_str(), entry);
    return kNoEntry;
  }
  if (platform::com::Failed(hr)) {
    std::fprintf(stderr, "%s in %s failed: %s\n", entry, options.module.c_str(), Describe(hr).c_str());
    return kCallFailed;
  }
  if (!options.silent) std::printf("%s in %s succeeded.\n", entry, options.module.c_str());
  return kDone;
}

int Run(const Options& options, const platform::com::InprocModule& module) {
  const char* commandLine = options.commandLine.c_str();
  const bool callRegistration = !options.noRegister;
  if (options.unregister) {
    if (options.install) {
      if (const int code = Report(options, "DllInstall", module.Install(0, commandLine)); code != kDone) return code;
    }
    if (callRegistration) return Report(options, "DllUnregisterServer", module.UnregisterServer());
    return kDone;
  }
  if (callRegistration) {
    if (const int code = Report(options, "DllRegisterServer", module.RegisterServer()); code != kDone) return code;
  }
  if (options.install) return Report(options, "DllInstall", module.Install(1, commandLine));
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = ParseArguments(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: %s [-u] [-s] [-i[:COMMANDLINE] [-n]] MODULE\n", argv[0]);
    return kBadArguments;
  }
  platform::com::InprocModule module;
  if (platform::com::Failed(module.Load(options->module))) {
    std::fprintf(stderr, "%s: cannot load: %s\n", options->module.c_str(), module.LoadError().c_str());
    return kLoadFailed;
  }
  const int code = Run(*options, module);
  module.Unload();
  return code;
}
