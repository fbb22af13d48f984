/*
 * Starts child programs with posix_spawn and collects their exit codes without blocking. The
 * starting functions check their input and pass it to Spawn, which builds the argument array,
 * signal setup and stream redirections for one launch. Success there means only that the child was
 * created; how it ended is learned by polling ChildExitCode with the returned id.
 */
#include "platform/process/ProcessStart.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/http/Url.h"

extern char** environ;

namespace platform {
namespace {

pid_t Spawn(const char* program, const std::vector<std::string>& argv, bool search, int* error, bool quiet = false) {
  std::vector<char*> args;
  // Room for the closing null pointer too. The pointers borrow the strings of `argv`, which
  // outlive the spawn call.
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  // A blocked signal and an ignored SIGPIPE both survive exec, so without these two sets the child
  // would inherit this process's choices.
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  if (quiet) {
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t child = -1;
  // Both calls return the error number itself rather than setting errno, so `rc` is what goes into
  // `error`.
  const int rc = search ? ::posix_spawnp(&child, program, &files, &attributes, args.data(), environ)
                        : ::posix_spawn(&child, program, &files, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&files);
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

pid_t StartQuietTool(const char* tool, const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  return Spawn(tool, argv, true, nullptr, true);
}

std::optional<int> ChildExitCode(pid_t pid) {
  int status = 0;
  pid_t rc;
  do {
    rc = ::waitpid(pid, &status, WNOHANG);
  } while (rc < 0 && errno == EINTR);
  // Zero means the child still runs. Once a code has been returned the child is reaped, so asking
  // again for the same id normally gives -1.
  if (rc == 0) return std::nullopt;
  if (rc < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL (9) gives 128 + 9 = 137.
  return 128 + WTERMSIG(status);
}

}  // namespace platform
