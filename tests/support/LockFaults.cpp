#include "support/LockFaults.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <sstream>
#include <thread>

namespace testing_support {
namespace {

constexpr std::chrono::seconds kWorkBound{60};

std::string Failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The folder and everything in it to `uid`.
bool GiveAway(const std::filesystem::path& folder, uid_t uid) {
  if (::lchown(folder.c_str(), uid, uid) != 0) return false;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (::lchown(it->path().c_str(), uid, uid) != 0) return false;
  }
  return !error;
}

// Others may search every folder above `folder` (a test's scratch folder is
// made closed to them).
bool OpenForSearch(const std::filesystem::path& folder) {
  for (std::filesystem::path up = folder.parent_path(); !up.empty() && up != up.root_path(); up = up.parent_path()) {
    struct stat st {};
    if (::stat(up.c_str(), &st) != 0) return false;
    if ((st.st_mode & S_IXOTH) == 0 && ::chmod(up.c_str(), (st.st_mode & 07777) | S_IXOTH) != 0) return false;
  }
  return true;
}

// This thread alone sees `folder` read-only from now on.
std::string BindReadOnly(const std::filesystem::path& folder) {
  if (::unshare(CLONE_NEWNS) != 0) return Failure("a private mount namespace (unshare)");
  // Nothing mounted here may reach the rest of the machine.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Failure("private mounts");
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return Failure("bind mount");
  if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    return Failure("read-only remount");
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
    case LockFault::HeldElsewhere:
      return "a lock another process holds";
  }
  return "?";
}

LockHolder::LockHolder(const std::filesystem::path& file) {
  int ready[2];
  int release[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  if (::pipe2(release, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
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

ArrangedLockFault::ArrangedLockFault(LockFault fault, std::filesystem::path lockFile,
                                     std::vector<std::filesystem::path> userFolders)
    : fault_(fault), lockFile_(std::move(lockFile)) {
  std::error_code error;
  switch (fault_) {
    case LockFault::FolderInPlace:
      std::filesystem::remove(lockFile_, error);
      if (!std::filesystem::create_directory(lockFile_, error)) error_ = "a folder in place: " + error.message();
      break;
    case LockFault::NoPermission: {
      for (const auto& folder : userFolders) {
        if (!GiveAway(folder, kNobody) || !OpenForSearch(folder)) error_ = Failure("the user's folders to nobody");
      }
      std::filesystem::remove(lockFile_, error);
      const int fd = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 || ::fchown(fd, 0, 0) != 0) error_ = Failure("root's lock file");
      if (fd >= 0) ::close(fd);
      break;
    }
    case LockFault::ReadOnlyFolder:
      break;
    case LockFault::HeldElsewhere:
      holder_ = std::make_unique<LockHolder>(lockFile_);
      if (!holder_->Held()) error_ = "the holder never held the lock";
      break;
  }
}

ArrangedLockFault::~ArrangedLockFault() = default;

std::string ArrangedLockFault::Run(const std::function<void()>& work) {
  std::string error;
  std::promise<void> ended;
  std::future<void> end = ended.get_future();
  std::thread thread([&] {
    struct Ending {
      std::promise<void>& ended;
      ~Ending() { ended.set_value(); }
    } ending{ended};
    if (fault_ == LockFault::ReadOnlyFolder) {
      error = BindReadOnly(lockFile_.parent_path());
      if (!error.empty()) return;
    }
    if (fault_ == LockFault::NoPermission) {
      // Root's rights over files go with the file-system identity.
      ::setfsgid(kNobody);
      ::setfsuid(kNobody);
      if (static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) != kNobody) {
        error = "the file-system identity of nobody";
        return;
      }
    }
    work();
  });
  if (end.wait_for(kWorkBound) != std::future_status::ready) {
    // The work hangs where it should have answered; it holds this test's
    // objects, so the test ends here.
    ADD_FAILURE() << "the work on the thread that meets the fault never ended (" << Describe(fault_) << ")";
    std::fflush(stdout);
    std::_Exit(1);
  }
  thread.join();
  return error;
}

std::string RunWithOwnTmp(const std::function<void()>& work) {
  std::string error;
  std::thread thread([&] {
    if (::unshare(CLONE_NEWNS) != 0) {
      error = Failure("a private mount namespace (unshare)");
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      error = Failure("private mounts");
    } else if (::mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) {
      error = Failure("a /tmp of its own");
    } else {
      work();
    }
  });
  thread.join();
  return error;
}

void ArrangedLockFault::Clear() {
  if (holder_) holder_->Release();
  if (fault_ == LockFault::FolderInPlace) {
    std::error_code error;
    std::filesystem::remove(lockFile_, error);
  }
}

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  file_ = ::memfd_create("stderr", MFD_CLOEXEC);
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (file_ >= 0 && saved_ >= 0) ::dup2(file_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() { Text(); }

std::string StderrCapture::Text() {
  if (saved_ < 0) return text_;
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
  saved_ = -1;
  if (file_ >= 0) {
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(file_, buffer, sizeof buffer, at);
      if (got <= 0) break;
      text_.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
    ::close(file_);
    file_ = -1;
  }
  return text_;
}

std::vector<std::string> StderrCapture::Lines() {
  std::vector<std::string> lines;
  std::istringstream in(Text());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::chrono::milliseconds Timed(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace testing_support
