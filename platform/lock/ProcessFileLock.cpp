#include "platform/lock/ProcessFileLock.h"

#include <unistd.h>

#include "platform/lock/LockFile.h"
#include "platform/time/Clock.h"

namespace platform {
namespace {

constexpr std::chrono::milliseconds kRetry{10};

}  // namespace

ProcessFileLock::~ProcessFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool ProcessFileLock::TryHold() {
  std::lock_guard lock(mutex_);
  if (holds_ > 0) {
    ++holds_;
    return true;
  }
  const int fd = OpenLockFile(file_);
  if (fd < 0) return false;
  bool busy = false;
  if (!TryLockFile(fd, busy)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  holds_ = 1;
  return true;
}

bool ProcessFileLock::HoldUntil(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (TryHold()) return true;
    if (CurrentClock().Monotonic() >= deadline) return false;
    SleepFor(kRetry);
  }
}

void ProcessFileLock::Release() {
  std::lock_guard lock(mutex_);
  if (holds_ == 0 || --holds_ > 0) return;
  ::close(fd_);  // closing lets the lock go
  fd_ = -1;
}

FileLockHold::FileLockHold(std::shared_ptr<ProcessFileLock> lock) : lock_(std::move(lock)) {
  held_ = !lock_ || lock_->TryHold();
}

FileLockHold::FileLockHold(std::shared_ptr<ProcessFileLock> lock, std::chrono::steady_clock::time_point deadline)
    : lock_(std::move(lock)) {
  held_ = !lock_ || lock_->HoldUntil(deadline);
}

FileLockHold::~FileLockHold() {
  if (held_ && lock_) lock_->Release();
}

}  // namespace platform
