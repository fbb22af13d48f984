/*
 * Produces the conditions under which taking a lock file fails, so that tests can run code against
 * them. Constructing an ArrangedLockFault prepares what lies on disk or starts a process that
 * holds the lock; Run then adds what must be confined to one thread, such as dropped rights, a
 * private mount namespace or a system call filter, and does the work there. Each run uses a fresh
 * thread, so that these changes end with it. Errors travel as strings, empty for success.
 */
#include "support/LockFaults.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "support/OwnNamespaces.h"

namespace testing_support {
namespace {

constexpr std::chrono::seconds kWorkBound{60};

// Reads errno, so call it straight after the call that failed.
std::string Failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// This thread alone gets a mount namespace of its own, its mounts private.
std::string OwnMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) return Failure("a private mount namespace (unshare)");
  // Nothing mounted here may reach the rest of the process.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Failure("private mounts");
  return {};
}

// The flags of the mount `path` lies on that a remount must keep: in a user
// namespace they are locked, and a remount that would change them is
// refused.
unsigned long LockedMountFlags(const std::filesystem::path& path) {
  // A mount that reports nosuid, nodev and relatime yields MS_NOSUID | MS_NODEV | MS_RELATIME. If
  // statvfs fails the result is 0, and the remount is tried without them.
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return 0;
  unsigned long flags = 0;
  if (st.f_flag & ST_NOSUID) flags |= MS_NOSUID;
  if (st.f_flag & ST_NODEV) flags |= MS_NODEV;
  if (st.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
  if (st.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
  if (st.f_flag & ST_NOATIME)
    flags |= MS_NOATIME;
  else if (st.f_flag & ST_RELATIME)
    flags |= MS_RELATIME;
  else
    flags |= MS_STRICTATIME;
  return flags;
}

// This thread alone sees `folder` read-only from now on.
std::string BindReadOnly(const std::filesystem::path& folder) {
  const RaisedCapabilities raised;
  if (!raised.Error().empty()) return raised.Error();
  if (std::string error = OwnMountNamespace(); !error.empty()) return error;
  // The folder is first bound onto itself to give it a mount of its own. A plain bind ignores
  // MS_RDONLY, so the flag has to come in a second step, the remount.
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return Failure("bind mount");
  if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY | LockedMountFlags(folder),
              nullptr) != 0)
    return Failure("read-only remount");
  return {};
}

// This thread, and the threads it starts, see flock fail as on a file
// system without locks. (No TSYNC: the rest of the process is untouched.)
std::string RefuseFlock() {
  const scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) return "a system call filter: seccomp_init failed";
  int rc = ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOLCK), SCMP_SYS(flock), 0);
  if (rc == 0) rc = ::seccomp_load(filter);
  ::seccomp_release(filter);
  // libseccomp returns a negative errno value, hence the sign change.
  if (rc != 0) return std::string("a filter that fails flock (seccomp): ") + std::strerror(-rc);
  return {};
}

}  // namespace

const char* Describe(LockFault fault) {
  switch (fault) {
    case LockFault::FolderInPlace:
      return "a folder in the lock file's place";
    case LockFault::NoPermission:
      return "a lock file the user has no right to";
    case LockFault::ReadOnlyFolder:
      return "a read-only folder";
    case LockFault::NoLocks:
      return "a file system without locks";
    case LockFault::HeldElsewhere:
      return "a lock another process holds";
  }
  return "?";
}

// The child takes the lock, reports one byte through `ready` and then blocks on `release` until
// the parent closes its end. A child that fails exits without the byte, which the parent's read
// sees as end of file, so held_ becomes false.
LockHolder::LockHolder(const std::filesystem::path& file) {
  int ready[2];
  int release[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  if (::pipe2(release, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  // Converted before the fork, as allocating memory in the child could deadlock.
  const std::string path = file.string();
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only calls that are safe after a fork; no descriptor of ours (our own
    // locks among them) stays open in the child.
    ::dup2(release[0], STDIN_FILENO);
    ::dup2(ready[1], STDOUT_FILENO);
    ::close_range(3, ~0U, 0);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    const char held = 'h';
    if (::write(STDOUT_FILENO, &held, 1) != 1) ::_exit(1);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) != 0) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  if (pid_ > 0) {
    pollfd fd{ready[0], POLLIN, 0};
    char byte = 0;
    held_ = ::poll(&fd, 1, 20000) == 1 && ::read(ready[0], &byte, 1) == 1 && byte == 'h';
  }
  ::close(ready[0]);
}

LockHolder::~LockHolder() { Release(); }

// Closing the pipe must come before waitpid, since the child ends only at end of file. Once
// waitpid returns, the process is gone and its lock with it. The reset fields let the destructor
// call this again.
void LockHolder::Release() {
  if (release_ >= 0) ::close(release_);
  release_ = -1;
  if (pid_ > 0) {
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  held_ = false;
}

ArrangedLockFault::ArrangedLockFault(LockFault fault, std::filesystem::path lockFile)
    : fault_(fault), lockFile_(std::move(lockFile)) {
  std::error_code error;
  switch (fault_) {
    case LockFault::FolderInPlace:
      // Cleared first, because create_directory returns false for a folder that is already there.
      std::filesystem::remove(lockFile_, error);
      if (!std::filesystem::create_directory(lockFile_, error)) error_ = "a folder in place: " + error.message();
      break;
    case LockFault::NoPermission: {
      std::filesystem::remove(lockFile_, error);
      const int fd = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0);
      if (fd < 0 || ::fchmod(fd, 0) != 0) error_ = Failure("a lock file of mode 0000");
      if (fd >= 0) ::close(fd);
      break;
    }
    case LockFault::ReadOnlyFolder:
      unavailable_ = PrivilegesUnavailable();
      break;
    // The filter binds a thread, not the file, so Run installs it.
    case LockFault::NoLocks:
      break;
    case LockFault::HeldElsewhere:
      holder_ = std::make_unique<LockHolder>(lockFile_);
      if (!holder_->Held()) error_ = "the holder never held the lock";
      break;
  }
}

ArrangedLockFault::~ArrangedLockFault() = default;

// The work runs only if the fault could be set up; a returned error means it did not run.
std::string ArrangedLockFault::Run(const std::function<void()>& work) {
  std::string error;
  std::promise<void> ended;
  std::future<void> end = ended.get_future();
  std::thread thread([&] {
    // The destructor signals when the lambda's body is left, so the wait below also ends when the
    // work was skipped.
    struct Ending {
      std::promise<void>& ended;
      ~Ending() { ended.set_value(); }
    } ending{ended};
    switch (fault_) {
      case LockFault::NoPermission:
        error = DropFileRights();
        break;
      case LockFault::ReadOnlyFolder:
        error = BindReadOnly(lockFile_.parent_path());
        break;
      case LockFault::NoLocks:
        error = RefuseFlock();
        break;
      case LockFault::FolderInPlace:
      case LockFault::HeldElsewhere:
        break;
    }
    if (error.empty()) work();
  });
  if (end.wait_for(kWorkBound) != std::future_status::ready) {
    // The work hangs where it should have answered; it holds this test's
    // objects, so the test ends here.
    ADD_FAILURE() << "the work on the thread that meets the fault never ended (" << Describe(fault_) << ")";
    // _Exit does not flush stdio buffers, so the message is pushed out first.
    std::fflush(stdout);
    std::_Exit(1);
  }
  thread.join();
  return error;
}

std::string RunWithOwnMounts(const std::function<std::string()>& arrange, const std::function<void()>& work) {
  std::string error;
  std::thread thread([&] {
    {
      // Lives only for the set-up; the work starts after it is destroyed.
      const RaisedCapabilities raised;
      error = raised.Error();
      if (error.empty()) error = OwnMountNamespace();
      if (error.empty()) error = arrange();
    }
    if (error.empty()) work();
  });
  thread.join();
  return error;
}

std::string RunWithOwnTmp(const std::function<void()>& work) {
  return RunWithOwnMounts(
      [] {
        // The new file system hides the usual /tmp from this thread alone and vanishes with the
        // namespace.
        return ::mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0
                   ? std::string()
                   : Failure("a /tmp of its own");
      },
      work);
}

// What Run changes ends with its thread, so just the holder and the folder are undone here. The
// file made for NoPermission stays.
void ArrangedLockFault::Clear() {
  if (holder_) holder_->Release();
  if (fault_ == LockFault::FolderInPlace) {
    std::error_code error;
    std::filesystem::remove(lockFile_, error);
  }
}

}  // namespace testing_support
