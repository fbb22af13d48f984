/*
 * Opens a lock file and takes an exclusive flock on it, retrying calls that a signal interrupts,
 * and sorts the outcome into taken, busy or a logged fault.
 */
#include "platform/lock/LockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/log/FaultLog.h"

namespace platform {
namespace {

// The attempt keeps its default state, Fault, and its fd of -1.
LockAttempt Fault(const std::filesystem::path& file, const char* call, int error) {
  LogSystemFault("lock file", file, call, error);
  LockAttempt attempt;
  attempt.error = error;
  return attempt;
}

}  // namespace

LockAttempt TakeLockFile(const std::filesystem::path& file, bool wait, mode_t mode) {
  int fd;
  do {
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fault(file, "open", errno);
  int rc;
  do {
    rc = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return {LockAttempt::State::Busy, -1, 0};
    return Fault(file, "flock", error);
  }
  return {LockAttempt::State::Taken, fd, 0};
}

}  // namespace platform
