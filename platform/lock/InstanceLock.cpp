#include "platform/lock/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

std::mutex g_folderMutex;
std::filesystem::path g_folderOverride;

std::filesystem::path LockFolder() {
  {
    std::lock_guard lock(g_folderMutex);
    if (!g_folderOverride.empty()) return g_folderOverride;
  }
  std::error_code ec;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && *runtime == '/' && std::filesystem::is_directory(runtime, ec)) {
    return runtime;
  }
  return PerUserLockFolder("/tmp");
}

// Opens the lock file without following a link planted in its place.
int OpenLockFile(std::string_view name) {
  const std::filesystem::path file = InstanceLockFile(name);
  if (file.parent_path().empty()) return -1;
  int fd;
  do {
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// LOCK_EX without waiting; true when taken, false when someone holds it.
bool TryLock(int fd, bool& busy) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  busy = rc != 0 && errno == EWOULDBLOCK;
  return rc == 0;
}

}  // namespace

std::filesystem::path PerUserLockFolder(const std::filesystem::path& base) {
  const uid_t uid = ::getuid();
  const std::filesystem::path folder = base / ("tarvo-" + std::to_string(uid));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Someone else may have made it first: only a real folder of this user
  // that no one else can write to is safe to hold locks in.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return {};
  }
  return folder;
}

std::filesystem::path InstanceLockFile(std::string_view name) {
  std::string file = "tarvo-";
  bool gap = false;
  for (const char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      if (gap && file.back() != '-') file += '-';
      file += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  file += "-" + std::to_string(::getuid()) + ".lock";
  const std::filesystem::path folder = LockFolder();
  if (folder.empty()) return {};
  return folder / file;
}

InstanceLock::InstanceLock(std::string_view name) {
  fd_ = OpenLockFile(name);
  if (fd_ < 0) return;
  bool busy = false;
  if (!TryLock(fd_, busy)) {
    alreadyExists_ = busy;
    if (!busy) {
      ::close(fd_);
      fd_ = -1;
    }
  }
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool InstanceLock::IsHeld(std::string_view name) {
  const int fd = OpenLockFile(name);
  if (fd < 0) return false;
  bool busy = false;
  TryLock(fd, busy);
  ::close(fd);
  return busy;
}

void ProvideRuntimeFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') return;
  const std::filesystem::path folder = PerUserLockFolder("/tmp");
  // The runtime folder of the desktop's rules is open to its owner alone.
  if (folder.empty() || ::chmod(folder.c_str(), 0700) != 0) return;
  ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

void OverrideInstanceLockFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(g_folderMutex);
  g_folderOverride = folder;
}

}  // namespace platform
