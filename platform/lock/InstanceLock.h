#pragma once
// A named lock that one process holds for its lifetime, in place of a named
// mutex: a lock file held with flock. The kernel releases it when the holder
// ends, however it ends.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

class InstanceLock {
 public:
  // Opens (creating it when missing) the lock file of `name` and tries to
  // hold it without waiting. A lock file that cannot be opened or locked
  // (anything but another holder) is logged with its cause. Never throws.
  explicit InstanceLock(std::string_view name);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when another holder had the lock already (the program runs twice).
  bool AlreadyExists() const { return alreadyExists_; }
  // True while this object holds the lock. A lock file that cannot be used
  // gives neither held nor already existing, as a named mutex that cannot be
  // made: the program goes on without it.
  bool Held() const { return fd_ >= 0 && !alreadyExists_; }

  // True when some holder has the lock of `name` now (for the launcher);
  // false, logged, when its lock file cannot be used.
  static bool IsHeld(std::string_view name);

 private:
  int fd_ = -1;
  bool alreadyExists_ = false;
};

// The lock file of `name`: in $XDG_RUNTIME_DIR (per user) or else in the
// user's own folder under /tmp, named after the name's letters and digits and
// the user id. Empty when neither folder can be used: the lock is then
// neither held nor taken by anyone.
std::filesystem::path InstanceLockFile(std::string_view name);

// The user's own lock folder in `base`: "tarvo-<uid>", made with mode 0700
// when missing. Empty when it cannot be made or is not this user's folder
// closed to others (a link, another owner, writable by others).
std::filesystem::path PerUserLockFolder(const std::filesystem::path& base);

// Without XDG_RUNTIME_DIR, points it at the folder the locks fall back to
// (made closed to others, mode 0700), so that libraries that want a runtime
// folder (Qt) use that one quietly instead of warning about a missing one.
// Leaves a set XDG_RUNTIME_DIR alone, and does nothing when the folder cannot
// be used. Call at start, before any other thread runs.
void ProvideRuntimeFolder();

// For tests: locks live in `folder` instead; an empty path restores the default.
void OverrideInstanceLockFolder(const std::filesystem::path& folder);

}  // namespace platform
