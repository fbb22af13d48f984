#include "platform/lock/LockFile.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace platform {

int OpenLockFile(const std::filesystem::path& file) {
  int fd;
  do {
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool TryLockFile(int fd, bool& busy) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  busy = rc != 0 && errno == EWOULDBLOCK;
  return rc == 0;
}

}  // namespace platform
