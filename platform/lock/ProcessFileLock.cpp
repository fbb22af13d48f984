/*
 * Shares one flock among all holds in the process by counting them under a mutex: fd_ is open
 * exactly while holds_ is above 0. FileLockHold ties one such hold to an object's lifetime.
 */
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

ProcessFileLock::Result ProcessFileLock::TryHold() {
  std::lock_guard lock(mutex_);
  // Opening the file again would give a separate flock that conflicts with our own, so nested
  // holds only raise the count.
  if (holds_ > 0) {
    ++holds_;
    return Result::Held;
  }
  const LockAttempt attempt = TakeLockFile(file_);
  switch (attempt.state) {
    case LockAttempt::State::Taken:
      fd_ = attempt.fd;
      holds_ = 1;
      return Result::Held;
    case LockAttempt::State::Busy:
      return Result::Busy;
    case LockAttempt::State::Fault:
      break;
  }
  return Result::Fault;
}

ProcessFileLock::Result ProcessFileLock::HoldUntil(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const Result result = TryHold();
    // The try comes before the deadline check, so a deadline already past still gets one attempt.
    if (result != Result::Busy || CurrentClock().Monotonic() >= deadline) return result;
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
  if (lock_) result_ = lock_->TryHold();
}

FileLockHold::FileLockHold(std::shared_ptr<ProcessFileLock> lock, std::chrono::steady_clock::time_point deadline)
    : lock_(std::move(lock)) {
  if (lock_) result_ = lock_->HoldUntil(deadline);
}

FileLockHold::~FileLockHold() {
  // A null lock also counts as held, hence the second test.
  if (Held() && lock_) lock_->Release();
}

}  // namespace platform
