#pragma once
// The ways a lock file can fail a program, for the tables of the lock files'
// users: a folder in the lock file's place, a lock file the user has no
// right to, a read-only folder, a file system without locks, and a lock
// that another process holds. A fault that must not touch the rest of the
// process is met on a thread of its own: without the rights over files that
// ignore mode bits (so root is refused as well), in a mount namespace of
// the thread's own where the folder is bound read-only, or under a system
// call filter that answers flock with ENOLCK. Root or not (support/
// OwnNamespaces.h gives a normal user the privileges), the test changes
// nothing outside its own folders.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "support/StderrCapture.h"

namespace testing_support {

enum class LockFault { FolderInPlace, NoPermission, ReadOnlyFolder, NoLocks, HeldElsewhere };
const char* Describe(LockFault fault);

// Another process that holds an flock on a file (made when missing) until
// Release or its own end.
class LockHolder {
 public:
  explicit LockHolder(const std::filesystem::path& file);
  ~LockHolder();  // Release()
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // True once the child holds the lock (waited for at most 20 s).
  bool Held() const { return held_; }
  // Ends the child; the kernel lets its lock go.
  void Release();

 private:
  pid_t pid_ = -1;
  int release_ = -1;  // closing it ends the child
  bool held_ = false;
};

// One fault arranged for a lock file, and the thread the program meets it on.
class ArrangedLockFault {
 public:
  // For NoPermission the lock file is made anew with mode 0000; its folder
  // stays as it was.
  ArrangedLockFault(LockFault fault, std::filesystem::path lockFile);
  ~ArrangedLockFault();
  ArrangedLockFault(const ArrangedLockFault&) = delete;
  ArrangedLockFault& operator=(const ArrangedLockFault&) = delete;

  // Why the fault cannot be arranged on this machine (the kernel refuses
  // the privileges it takes: skip it); empty when it can.
  const std::string& Unavailable() const { return unavailable_; }
  // Empty when the fault is in place (or Unavailable); else what failed.
  const std::string& Error() const { return error_; }
  // Runs `work` on a thread of its own that meets the fault: without the
  // rights over files that ignore mode bits for NoPermission, with the lock
  // file's folder read-only for ReadOnlyFolder, with flock failing with
  // ENOLCK for NoLocks; threads that `work` starts inherit it. Empty when it
  // ran; else why the thread could not be set up (`work` did not run). Work
  // that has not ended after a minute fails the test and ends its process.
  std::string Run(const std::function<void()>& work);
  // Takes the fault away again where it can be (the holder lets go, the
  // folder in the lock file's place goes).
  void Clear();

 private:
  LockFault fault_;
  std::filesystem::path lockFile_;
  std::unique_ptr<LockHolder> holder_;
  std::string unavailable_;
  std::string error_;
};

// Runs `work` on a thread of its own, in a mount namespace of the thread's
// own (its mounts private) where `arrange` mounted what it sees first, with
// the thread's capabilities raised (`work` runs without them). `arrange`
// returns empty, or why it failed. Empty when `work` ran; else why not.
// Needs privileges (support/OwnNamespaces.h: PrivilegesUnavailable()).
std::string RunWithOwnMounts(const std::function<std::string()>& arrange, const std::function<void()>& work);

// RunWithOwnMounts, the thread seeing an empty /tmp of its own.
std::string RunWithOwnTmp(const std::function<void()>& work);

}  // namespace testing_support
