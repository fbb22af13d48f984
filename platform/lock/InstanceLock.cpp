#include "platform/lock/InstanceLock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/lock/LockFile.h"
#include "platform/log/FaultLog.h"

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

// The lock file of `name` opened and locked without waiting. Without a
// folder for it there is nothing to lock: a fault, logged.
LockAttempt TakeNamedLock(std::string_view name) {
  const std::filesystem::path file = InstanceLockFile(name);
  if (file.parent_path().empty()) {
    LogFault("no folder for the lock of " + std::string(name) + ": neither XDG_RUNTIME_DIR nor /tmp/tarvo-" +
             std::to_string(::getuid()) + " can be used");
    return {};
  }
  return TakeLockFile(file);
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
  const LockAttempt attempt = TakeNamedLock(name);
  fd_ = attempt.fd;
  alreadyExists_ = attempt.state == LockAttempt::State::Busy;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool InstanceLock::IsHeld(std::string_view name) {
  const LockAttempt attempt = TakeNamedLock(name);
  if (attempt.fd >= 0) ::close(attempt.fd);
  return attempt.state == LockAttempt::State::Busy;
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
