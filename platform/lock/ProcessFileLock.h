#pragma once
// An exclusive advisory lock (flock) on a lock file that a process holds
// against other processes. Holds nest inside the process: the first takes
// the lock, the last release lets it go, and any thread may hold it while
// another already does (the process orders its own threads otherwise). The
// kernel releases the lock when the process ends, however it ends, and the
// file's descriptor is never inherited by a program the process starts.
//
// Every member may be called from any thread.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>

namespace platform {

class ProcessFileLock {
 public:
  // `file` is made (mode 0600) when it is missing; a link in its place is
  // not followed.
  explicit ProcessFileLock(std::filesystem::path file) : file_(std::move(file)) {}
  ~ProcessFileLock();
  ProcessFileLock(const ProcessFileLock&) = delete;
  ProcessFileLock& operator=(const ProcessFileLock&) = delete;

  // What a hold came to: held; busy, another process holds the lock; or a
  // fault, the lock file cannot be opened or locked (logged with its cause).
  enum class Result { Held, Busy, Fault };

  // One more hold without waiting.
  Result TryHold();
  // One more hold, trying again every 10 ms (on the clock seam) while
  // another process holds the lock, until `deadline`: Busy when it never
  // came. A fault ends the wait at once.
  Result HoldUntil(std::chrono::steady_clock::time_point deadline);
  // Ends one hold.
  void Release();

  const std::filesystem::path& File() const { return file_; }

 private:
  const std::filesystem::path file_;
  std::mutex mutex_;
  int fd_ = -1;  // open while held
  int holds_ = 0;
};

// One hold of a ProcessFileLock for the life of the object. A null lock has
// nothing to guard: the hold is granted.
class FileLockHold {
 public:
  // Without waiting.
  explicit FileLockHold(std::shared_ptr<ProcessFileLock> lock);
  // Waiting until `deadline`.
  FileLockHold(std::shared_ptr<ProcessFileLock> lock, std::chrono::steady_clock::time_point deadline);
  ~FileLockHold();
  FileLockHold(const FileLockHold&) = delete;
  FileLockHold& operator=(const FileLockHold&) = delete;

  bool Held() const { return result_ == ProcessFileLock::Result::Held; }
  ProcessFileLock::Result Result() const { return result_; }

 private:
  std::shared_ptr<ProcessFileLock> lock_;
  ProcessFileLock::Result result_ = ProcessFileLock::Result::Held;
};

}  // namespace platform
