#include "support/OwnNamespaces.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/capability.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "sim/namespaces/KernelRefusal.h"

namespace testing_support {
namespace {

std::string Failed(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteProcFile(const char* file, const std::string& text) {
  const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int error = errno;
  ::close(fd);
  errno = error;
  return written;
}

std::string Setting(const char* file) {
  std::string value;
  std::ifstream(file) >> value;
  return value;
}

// Why the kernel refused a normal user a user namespace (unshare's
// `error`), and the setting that allows it.
std::string Refusal(int error) {
  if (error == EINVAL)
    return "a user namespace of its own (unshare): a thread was started before the program's static "
           "initialisation ended";
  return sim::RefusalText(true, "unshare", error);
}

// A step after the namespace was made, failed: AppArmor's rule for
// unprivileged user namespaces lets them be made but takes their rights.
std::string Refused(const std::string& what) {
  std::string why = Failed(what);  // before errno changes
  if (Setting("/proc/sys/kernel/apparmor_restrict_unprivileged_userns") == "1")
    why += "; allow it with `sysctl -w kernel.apparmor_restrict_unprivileged_userns=0`";
  return why;
}

bool LoopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return up;
}

// Every capability permitted, none effective.
bool LowerAll() {
  const cap_t caps = ::cap_get_proc();
  if (caps == nullptr) return false;
  const bool lowered = ::cap_clear_flag(caps, CAP_EFFECTIVE) == 0 && ::cap_set_proc(caps) == 0;
  ::cap_free(caps);
  return lowered;
}

// The steps of entering the namespaces; empty when all were taken.
std::string Enter() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  // One call: the new user namespace owns the other two.
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0) return Refusal(errno);
  if (!WriteProcFile("/proc/self/setgroups", "deny") && errno != ENOENT) return Refused("setgroups deny");
  if (!WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1"))
    return Refused("uid_map");
  if (!WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
    return Refused("gid_map");
  // Nothing mounted from here on reaches the rest of the machine.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Refused("private mounts");
  if (!LoopbackUp()) return Refused("the loopback interface up");
  if (!LowerAll()) return Refused("lowering the capabilities");
  return {};
}

// A user namespace cannot be left once entered: a child tries every step
// first, and only when all of them work does the process take them.
std::string EnterIfAllowed() {
  if (::geteuid() == 0) return {};
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return Failed("a pipe for the trial");
  const pid_t child = ::fork();
  if (child < 0) return Failed("a child for the trial");
  if (child == 0) {
    ::close(report[0]);
    const std::string why = Enter();
    const bool written = ::write(report[1], why.data(), why.size()) == static_cast<ssize_t>(why.size());
    ::_exit(why.empty() && written ? 0 : 1);
  }
  ::close(report[1]);
  std::string why;
  char buffer[512];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0) why.append(buffer, static_cast<std::size_t>(got));
    else if (errno != EINTR) break;
  }
  ::close(report[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!why.empty()) return "no privileges of the test's own: " + why;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "no privileges of the test's own: the trial child failed";
  if (const std::string failed = Enter(); !failed.empty()) return "no privileges of the test's own: " + failed;
  return {};
}

const std::string& Entered() {
  static const std::string why = EnterIfAllowed();
  return why;
}

// At static initialisation: no thread exists yet, as a user namespace needs.
[[maybe_unused]] const bool g_entered = (Entered(), true);

}  // namespace

const std::string& PrivilegesUnavailable() { return Entered(); }

RaisedCapabilities::RaisedCapabilities() {
  const cap_t saved = ::cap_get_proc();
  if (saved == nullptr) {
    error_ = Failed("the thread's capabilities");
    return;
  }
  const cap_t raised = ::cap_dup(saved);
  if (raised == nullptr || ::cap_fill(raised, CAP_EFFECTIVE, CAP_PERMITTED) != 0 || ::cap_set_proc(raised) != 0) {
    error_ = Failed("raising the thread's capabilities");
    ::cap_free(saved);
  } else {
    saved_ = saved;
  }
  if (raised != nullptr) ::cap_free(raised);
}

RaisedCapabilities::~RaisedCapabilities() {
  if (saved_ == nullptr) return;
  ::cap_set_proc(static_cast<cap_t>(saved_));
  ::cap_free(saved_);
}

std::string DropFileRights() {
  const cap_t caps = ::cap_get_proc();
  if (caps == nullptr) return Failed("the thread's capabilities");
  const cap_value_t rights[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
  std::string error;
  if (::cap_set_flag(caps, CAP_EFFECTIVE, 3, rights, CAP_CLEAR) != 0 ||
      ::cap_set_flag(caps, CAP_PERMITTED, 3, rights, CAP_CLEAR) != 0 || ::cap_set_proc(caps) != 0)
    error = Failed("dropping the thread's rights over files");
  ::cap_free(caps);
  return error;
}

}  // namespace testing_support
