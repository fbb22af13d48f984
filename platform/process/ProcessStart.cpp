#include "platform/process/ProcessStart.h"

#include <signal.h>
#include <spawn.h>

#include <cerrno>

#include "platform/http/Url.h"

extern char** environ;

namespace platform {
namespace {

pid_t Spawn(const char* program, const std::vector<std::string>& argv, bool search, int* error) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  const int rc = search ? ::posix_spawnp(&child, program, nullptr, &attributes, args.data(), environ)
                        : ::posix_spawn(&child, program, nullptr, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    if (error != nullptr) *error = rc;
    return -1;
  }
  return child;
}

}  // namespace

pid_t StartProgram(const std::filesystem::path& program, const std::vector<std::string>& argv, int* error) {
  if (!program.is_absolute() || argv.empty()) {
    if (error != nullptr) *error = EINVAL;
    return -1;
  }
  return Spawn(program.c_str(), argv, false, error);
}

bool OpenInBrowser(const std::string& url) {
  if (!SplitUrl(url)) return false;
  // The system's own opener, found as the user's desktop finds it.
  return Spawn("xdg-open", {"xdg-open", url}, true, nullptr) > 0;
}

}  // namespace platform
