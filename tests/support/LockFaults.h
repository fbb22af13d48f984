#pragma once
// The ways a lock file can fail a program, for the tables of the lock files'
// users: a folder in the lock file's place, a lock file the user has no
// right to, a read-only folder, and a lock that another process holds. We
// run as root, whose rights no mode bits stop: the rows that need it run on
// a thread of their own with the file-system identity of the user nobody,
// or in a private mount namespace where the folder is bound read-only.
// Both are the thread's own; the rest of the process is untouched.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

enum class LockFault { FolderInPlace, NoPermission, ReadOnlyFolder, HeldElsewhere };
inline constexpr LockFault kLockFaults[] = {LockFault::FolderInPlace, LockFault::NoPermission,
                                            LockFault::ReadOnlyFolder, LockFault::HeldElsewhere};
const char* Describe(LockFault fault);

// The user the permission row acts as.
inline constexpr uid_t kNobody = 65534;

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
  // `userFolders` are the folders of the program's user (the lock file's
  // folder within one of them): for NoPermission they are given to nobody,
  // and the lock file to root with mode 0600. The folders above them are
  // opened for search by others when they are not.
  ArrangedLockFault(LockFault fault, std::filesystem::path lockFile, std::vector<std::filesystem::path> userFolders = {});
  ~ArrangedLockFault();
  ArrangedLockFault(const ArrangedLockFault&) = delete;
  ArrangedLockFault& operator=(const ArrangedLockFault&) = delete;

  // Empty when the fault is in place; else what failed.
  const std::string& Error() const { return error_; }
  // Runs `work` on a thread of its own that meets the fault: as nobody for
  // NoPermission, with the lock file's folder read-only for
  // ReadOnlyFolder. Empty when it ran; else why the thread could not be set
  // up (`work` did not run). Work that has not ended after a minute fails
  // the test and ends its process.
  std::string Run(const std::function<void()>& work);
  // Takes the fault away again where it can be (the holder lets go, the
  // folder in the lock file's place goes).
  void Clear();

 private:
  LockFault fault_;
  std::filesystem::path lockFile_;
  std::unique_ptr<LockHolder> holder_;
  std::string error_;
};

// Runs `work` on a thread of its own that sees an empty /tmp of its own (a
// private mount namespace). Empty when it ran; else why not.
std::string RunWithOwnTmp(const std::function<void()>& work);

// Everything the process writes to its standard error while it lives (or
// until Text), kept from the terminal.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Ends the capture: what was written.
  std::string Text();
  // Ends the capture: its lines, without their line feeds.
  std::vector<std::string> Lines();

 private:
  int saved_ = -1;
  int file_ = -1;
  std::string text_;
};

// The time `work` takes.
std::chrono::milliseconds Timed(const std::function<void()>& work);

}  // namespace testing_support
