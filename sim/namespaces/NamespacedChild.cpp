/*
 * Start() prepares all data in the parent and forks; the child sets up its output and namespaces
 * in a fixed order and then executes the program. A close-on-exec pipe carries the outcome: a
 * failing step writes its number and errno, while a successful exec closes the pipe with nothing
 * in it. SetupFailure() turns that report into text, and Refusal() runs the same steps without a
 * program to see whether the kernel allows the plan. Read the report after the child has ended,
 * since the pipe does not block.
 */
#include "sim/namespaces/NamespacedChild.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "sim/namespaces/KernelRefusal.h"

namespace sim {
namespace {

// The child's steps in order; the one that fails is sent back.
enum Step : int {
  kOutput,
  // IsNamespaceStep() tests the range from here to kRunTmpfs, so a new step's place decides
  // whether its failure can count as a refusal.
  kUserNamespace,
  kSetgroups,
  kUidMap,
  kGidMap,
  kMountNamespace,
  kPrivateMounts,
  kRunTmpfs,
  kRunFolder,
  kBind,
  kExec,
};

struct Report {
  int step;
  int error;
};

// A program may exit with 126 as well, so the report, not this status, tells a set-up failure
// apart.
constexpr int kSetupFailed = 126;

}  // namespace

// Everything the child reads, made before the fork.
struct PreparedChild {
  NamespacePlan plan;
  std::string uidMap;
  std::string gidMap;
  std::string runPath;
  std::string log;
  std::vector<std::string> args;
  // Points into the strings of `args`, which must not change once this is filled.
  std::vector<char*> argv;
  pid_t parent = -1;
  pid_t thread = -1;
};

namespace {

using Prepared = PreparedChild;

[[noreturn]] void Fail(int report, Step step) {
  // errno is captured before write() can change it.
  const Report sent{step, errno};
  [[maybe_unused]] const ssize_t written = ::write(report, &sent, sizeof sent);
  ::_exit(kSetupFailed);
}

bool WriteProcFile(const char* path, std::string_view text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The kernel takes an id map in a single write, so a partial write counts as failure.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close() may change errno, and Fail() reports it after this returns.
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return written;
}

// `fd` as descriptor `target`, kept across exec.
bool MoveTo(int fd, int target) {
  // dup2() onto the same descriptor does nothing and would leave close-on-exec set, so the flag is
  // cleared by hand; a real duplicate starts without it.
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
  return ::dup2(fd, target) == target;
}

// Between fork and exec: system calls only.
[[noreturn]] void RunChild(const Prepared& p, int report) {
  // The starting thread may have ended before the signal was asked for. No
  // later step changes the credentials, which would clear it.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::syscall(SYS_tgkill, p.parent, p.thread, 0) != 0)
    ::_exit(kSetupFailed);
  // Above the standard descriptors, which are replaced next.
  report = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
  if (report < 0) ::_exit(kSetupFailed);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = p.log.empty() ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                                : ::open(p.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (in < 0 || out < 0 || !MoveTo(in, STDIN_FILENO) || !MoveTo(out, STDOUT_FILENO) || !MoveTo(out, STDERR_FILENO))
    Fail(report, kOutput);
  if (p.plan.user) {
    // When both are asked for in one call, the kernel makes the user namespace first and lets it
    // own the mount namespace, which gives the child the right to mount.
    if (::unshare(CLONE_NEWUSER | (p.plan.privateRun ? CLONE_NEWNS : 0)) != 0) Fail(report, kUserNamespace);
    // An unprivileged process may write gid_map only after setgroups has been denied.
    if (!WriteProcFile("/proc/self/setgroups", "deny")) Fail(report, kSetgroups);
    if (!WriteProcFile("/proc/self/uid_map", p.uidMap)) Fail(report, kUidMap);
    if (!WriteProcFile("/proc/self/gid_map", p.gidMap)) Fail(report, kGidMap);
  } else if (p.plan.privateRun && ::unshare(CLONE_NEWNS) != 0) {
    Fail(report, kMountNamespace);
  }
  if (p.plan.privateRun) {
    // Stops mount events from spreading, so the tmpfs on /run does not appear outside this
    // namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) Fail(report, kPrivateMounts);
    if (::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) Fail(report, kRunTmpfs);
    if (!p.runPath.empty()) {
      // Made after the tmpfs is in place, since the folder lives in it. The tmpfs also hides the
      // old /run, so runSource must lie elsewhere.
      if (::mkdir(p.runPath.c_str(), 0755) != 0) Fail(report, kRunFolder);
      if (::mount(p.plan.runSource.c_str(), p.runPath.c_str(), nullptr, MS_BIND, nullptr) != 0) Fail(report, kBind);
    }
  }
  // No program means a probe: coming this far shows that all requested steps worked.
  if (p.args.empty()) ::_exit(0);
  ::execv(p.argv[0], p.argv.data());
  // Reached only when execv() failed, because a successful one does not return.
  Fail(report, kExec);
}

std::string StepName(Step step, const Prepared& p) {
  switch (step) {
    case kOutput: return "open " + (p.log.empty() ? std::string("/dev/null") : p.log);
    case kUserNamespace: return "unshare";
    case kSetgroups: return "write /proc/self/setgroups";
    case kUidMap: return "write /proc/self/uid_map";
    case kGidMap: return "write /proc/self/gid_map";
    case kMountNamespace: return "unshare";
    case kPrivateMounts: return "make the mounts private";
    case kRunTmpfs: return "mount a tmpfs on /run";
    case kRunFolder: return "mkdir " + p.runPath;
    case kBind: return "bind " + p.plan.runSource + " onto " + p.runPath;
    case kExec: return "exec " + (p.args.empty() ? std::string() : p.args[0]);
  }
  return "step " + std::to_string(static_cast<int>(step));
}

// The folder, bind and exec steps are left out, so an EACCES from a program that may not be
// executed is not taken for a refused namespace.
bool IsNamespaceStep(Step step) { return step >= kUserNamespace && step <= kRunTmpfs; }

}  // namespace

NamespacedChild::NamespacedChild() = default;

NamespacedChild::~NamespacedChild() { CloseReport(); }

void NamespacedChild::CloseReport() {
  if (report_ >= 0) ::close(report_);
  report_ = -1;
}

bool NamespacedChild::Start(const NamespacePlan& plan, const std::vector<std::string>& argv, const std::string& log,
                            std::string& error) {
  CloseReport();
  pid_ = -1;
  auto prepared = std::make_unique<PreparedChild>();
  PreparedChild& p = *prepared;
  p.plan = plan;
  // With insideId 0 and effective user 1000 this is "0 1000 1": one id, 1000 outside, seen as 0
  // inside. It is built before the fork because the child's own ids read differently once it is in
  // the new namespace.
  p.uidMap = std::to_string(plan.insideId) + " " + std::to_string(::geteuid()) + " 1\n";
  p.gidMap = std::to_string(plan.insideId) + " " + std::to_string(::getegid()) + " 1\n";
  // Needs both a folder and a source; otherwise the path stays empty and a private /run is left
  // bare.
  if (plan.privateRun && !plan.runFolder.empty() && !plan.runSource.empty()) p.runPath = "/run/" + plan.runFolder;
  p.log = log;
  p.args = argv;
  for (std::string& arg : p.args) p.argv.push_back(arg.data());
  p.argv.push_back(nullptr);
  p.parent = ::getpid();
  // The parent-death signal follows the forking thread, not the process, so the thread calling
  // Start() must live as long as the child should.
  p.thread = ::gettid();

  // Not blocking: a child another thread forks meanwhile may hold the write
  // end until it execs, and a read must not wait for it.
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  // Does not return. The child uses only prepared data, because a lock another thread held at the
  // fork, such as the allocator's, would stay locked in it.
  if (pid == 0) RunChild(p, fds[1]);
  ::close(fds[1]);
  report_ = fds[0];
  pid_ = pid;
  // Kept for SetupFailure(), which needs the paths and the plan to word the failed step.
  prepared_ = std::move(prepared);
  return true;
}

std::string NamespacedChild::SetupFailure(bool& refused) {
  refused = false;
  if (report_ < 0 || !prepared_) return "";
  Report report{};
  // Reading consumes the report, so a second call gives "". So does a call while the child is
  // still setting up or after it has executed its program.
  const ssize_t got = ::read(report_, &report, sizeof report);
  if (got != static_cast<ssize_t>(sizeof report)) return "";
  const Step step = static_cast<Step>(report.step);
  const std::string name = StepName(step, *prepared_);
  if (IsNamespaceStep(step) && IsRefusal(report.error)) {
    refused = true;
    return RefusalText(prepared_->plan.user, name, report.error);
  }
  return name + ": " + std::strerror(report.error);
}

std::string NamespacedChild::Refusal(const NamespacePlan& plan) {
  NamespacePlan probe = plan;
  // The bind is dropped so that a missing source folder cannot fail the probe; only the namespaces
  // and the tmpfs are tried.
  probe.runFolder.clear();
  probe.runSource.clear();
  NamespacedChild child;
  std::string error;
  if (!child.Start(probe, {}, {}, error)) return "";
  int status = 0;
  // Once the child has ended its report is either in the pipe or will not come, so the read below
  // cannot be too early.
  while (::waitpid(child.Pid(), &status, 0) < 0 && errno == EINTR) {
  }
  bool refused = false;
  const std::string why = child.SetupFailure(refused);
  // Failures that are not refusals, such as an output that cannot be opened, give "" here.
  return refused ? why : "";
}

}  // namespace sim
