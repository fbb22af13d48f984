/*
 * Answers questions about one systemd unit, and starts or stops it, by running systemctl and
 * reading its exit status and output. Open, Query, Start and Stop all go through Run, which spawns
 * the program, collects its standard output through a pipe and reaps it under one deadline.
 * Answers uses a probe instead and starts no process. No state is kept between calls, so each
 * result describes the moment it was asked for.
 */
#include "platform/service/SystemdServiceControl.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace platform::service {
namespace {

// Drops the trailing newline of systemctl's one-line answers.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

SystemdServiceControl::SystemdServiceControl(std::string unit, std::string systemctl,
                                             std::chrono::milliseconds runLimit, Probes probes)
    : unit_(std::move(unit)), systemctl_(std::move(systemctl)), runLimit_(runLimit), probes_(std::move(probes)) {}

std::string SystemdServiceControl::DefaultSystemctl() {
  for (const char* candidate : {"/usr/bin/systemctl", "/bin/systemctl"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return "/usr/bin/systemctl";
}

bool SystemdServiceControl::SystemdRuns() {
  struct stat info {};
  return ::lstat("/run/systemd/system/", &info) == 0 && S_ISDIR(info.st_mode);
}

bool SystemdServiceControl::Open() {
  if (probes_.managerRuns && !probes_.managerRuns()) return false;
  std::string output;
  // The exit status alone does not settle it: systemctl show can succeed for a unit it does not
  // know, so the printed load state must be "loaded" as well.
  return Run({"show", "--property=LoadState", "--value", unit_}, output) == 0 && Trimmed(output) == "loaded";
}

int SystemdServiceControl::Query(ServiceState& state) {
  std::string output;
  const int status = Run({"show", "--property=ActiveState", "--value", unit_}, output);
  // Run's -1 becomes 1, so a caller gets a positive number for every failure; `state` is then left
  // untouched.
  if (status != 0) return status < 0 ? 1 : status;
  const std::string active = Trimmed(output);
  // A unit that is reloading its configuration is still up, so it counts as running.
  if (active == "active" || active == "reloading") state = ServiceState::Running;
  else if (active == "activating") state = ServiceState::StartPending;
  else if (active == "deactivating") state = ServiceState::StopPending;
  else if (active == "inactive" || active == "failed") state = ServiceState::Stopped;
  else state = ServiceState::Other;
  return 0;
}

bool SystemdServiceControl::Answers() { return probes_.answers && probes_.answers(); }

bool SystemdServiceControl::Start() {
  std::string output;
  // With --no-block systemctl returns once the job is queued, so true does not mean that the unit
  // is running yet; Query shows the progress.
  return Run({"--no-block", "start", unit_}, output) == 0;
}

bool SystemdServiceControl::Stop() {
  std::string output;
  return Run({"--no-block", "stop", unit_}, output) == 0;
}

int SystemdServiceControl::Run(const std::vector<std::string>& arguments, std::string& output) const {
  output.clear();
  int pipeFds[2];
  // Close-on-exec keeps the pipe's original ends out of the child, while the copy made by dup2
  // onto standard output stays open. The parent closes its own write end after the spawn, as
  // otherwise the read below would never see the end of the output.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> argv{systemctl_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, systemctl_.c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return -1;
  }
  // A real child process: its limit is real time, not the test clock.
  const auto deadline = std::chrono::steady_clock::now() + runLimit_;
  bool timedOut = false;
  char buffer[512];
  for (;;) {
    // Worked out anew on each pass, so output that arrives in small pieces cannot stretch the
    // limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{pipeFds[0], POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    // Zero is a timeout and kills the child; a poll error only ends the reading and leaves the
    // child to the wait below.
    if (n <= 0) {
      timedOut = n == 0;
      if (timedOut) ::kill(pid, SIGKILL);
      break;
    }
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Output past the cap is still read but dropped, so the child cannot block on a full pipe. The
    // size is checked before appending, so the text may exceed 65536 bytes by less than one
    // buffer.
    if (output.size() < 64 * 1024) output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeFds[0]);
  // The output is closed; the exit still gets the same limit.
  int status = 0;
  for (;;) {
    // After a kill the wait may block, since the child is about to end; before that it only polls,
    // so the deadline can still be checked.
    const pid_t done = ::waitpid(pid, &status, timedOut ? 0 : WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return -1;
    if (!timedOut && std::chrono::steady_clock::now() >= deadline) {
      timedOut = true;
      ::kill(pid, SIGKILL);
      // Goes round once more to reap the killed child, now with the blocking wait.
      continue;
    }
    if (done == 0) ::usleep(2000);
  }
  if (timedOut || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace platform::service
