/*
 * Starts child processes with posix_spawn and connects them to the tests through pipes. RunChild
 * collects both output streams until they end and only then reaps the child. RunningChild leaves
 * the child running: ReadLine takes lines from its output through a buffer, while Kill, WaitFor
 * and Wait share the process id and a flag that tells whether the child has been reaped. The pipes
 * are close-on-exec, so the child keeps only the copies made for its standard streams, and closing
 * an end in the parent has its full effect.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "platform/fs/AppFolder.h"

extern char** environ;

namespace start_test {
namespace {

// The result borrows the characters of `strings`, which must stay alive and unchanged while it is
// in use. The closing null pointer ends the array, as posix_spawn expects for arguments and
// environment.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

bool WaitForFile(const std::filesystem::path& file, std::string& content, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::error_code ec;
  // The file is looked for before the clock, so even a bound of zero gives one try. With `ec` an
  // error counts as "not there yet" instead of throwing.
  while (!std::filesystem::exists(file, ec)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::usleep(2000);
  }
  return platform::ReadWholeFile(file, content);
}

std::optional<std::string> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  // For "/bin:/usr/bin" (13 characters) the entries are 0 to 4 and 5 to 13; `at` then becomes 14
  // and the loop ends. Without a further colon, find gives npos and min cuts it to the length.
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string dir = dirs.substr(at, end - at);
    if (!dir.empty()) {
      const std::string file = (std::filesystem::path(dir) / name).string();
      if (::access(file.c_str(), X_OK) == 0) return file;
    }
    at = end + 1;
  }
  return std::nullopt;
}

std::vector<std::string> CurrentEnvironment(const std::vector<std::string>& drop) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The comparison uses the whole name before the first '=', so dropping "PATH" leaves a name
    // such as "PATH_X" in place.
    const std::string name = text.substr(0, text.find('='));
    if (std::find(drop.begin(), drop.end(), name) == drop.end()) entries.push_back(text);
  }
  return entries;
}

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // Reading standard input gives the child its end at once, so it cannot wait for input from the
  // test's terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!options.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  auto args = Pointers(argv);
  // A named copy, because the pointers in `env` refer to its strings until posix_spawn has
  // returned.
  std::vector<std::string> envStrings = options.environment.value_or(CurrentEnvironment());
  auto env = Pointers(envStrings);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  ChildResult result;
  if (rc == 0) {
    // Both pipes are small; read them in turn without blocking the child.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    // Counts the pipes still being read. A read reports the end only when no writer is left, which
    // is why the parent closes its own write ends before this loop.
    int open = 2;
    while (open > 0) {
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
      for (int i = 0; i < 2; ++i) {
        // A hang-up also sets revents, so a pipe closed without further data still gets to the
        // read that finds its end.
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          // poll ignores a negative descriptor, so a finished pipe no longer wakes the loop. The
          // real descriptor is still in `out` or `err` and is closed at the end.
          fds[i].fd = -1;
          --open;
        }
      }
    }
    // Reaping comes after the reading: a child with more output than a pipe holds would block in
    // its write, and waiting for it first would not end.
    while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(out[0]);
  ::close(err[0]);
  // Thrown only now, so that a failed start also closes the read ends.
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return result;
}

// Standard error is not redirected, so the child's messages go wherever those of the test go.
RunningChild::RunningChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  int in[2];
  int out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (!options.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  auto args = Pointers(argv);
  const std::vector<std::string> envStrings = options.environment.value_or(CurrentEnvironment());
  auto env = Pointers(envStrings);
  const int rc = ::posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  input_ = in[1];
  output_ = out[0];
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0]);
  }
}

// The input must be closed before the wait: a child that reads until the end of its input finishes
// only then. The wait has no time limit, so a child that ignores this end has to be stopped with
// Kill first.
RunningChild::~RunningChild() {
  if (input_ >= 0) ::close(input_);
  if (pid_ > 0) Wait();
  if (output_ >= 0) ::close(output_);
}

std::optional<std::string> RunningChild::ReadLine(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    // Buffered text is served before the pipe is touched. If one read brings "a\nb\n", this call
    // returns "a" and the next returns "b" without polling.
    const auto newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    // Worked out anew in each round, so output arriving in small pieces does not extend the bound.
    // A poll that times out or is interrupted comes back here too.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{output_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    // Text after the last line feed stays in pending_ and is not returned as a line.
    if (n == 0) return std::nullopt;
    if (n > 0) pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

void RunningChild::Kill(int signal) {
  // Once the child is reaped, the system may give its id to another process, which the signal
  // would then hit.
  if (pid_ > 0 && !waited_) ::kill(pid_, signal);
}

std::optional<int> RunningChild::WaitFor(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!waited_) {
    const pid_t ended = ::waitpid(pid_, &status_, WNOHANG);
    // waitpid gives 0 while the child runs. An error other than an interruption also ends the
    // loop, as asking again would not help.
    if (ended == pid_ || (ended < 0 && errno != EINTR)) {
      waited_ = true;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    } else {
      ::usleep(10000);
    }
  }
  return status_;
}

int RunningChild::Wait() {
  // A child can be reaped only once, so later calls return the status kept by the first successful
  // wait, whether that was here or in WaitFor.
  if (!waited_) {
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
  }
  return status_;
}

}  // namespace start_test
