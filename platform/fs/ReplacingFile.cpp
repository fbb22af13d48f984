/*
 * Streams data into a hidden temporary beside the target and swaps it in on Commit. The order is
 * Open, any number of Writes, then Commit; the descriptor and the temporary's name record what is
 * still to be cleaned up, and Abandon releases both from whatever state they are in.
 */
#include "platform/fs/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

ReplacingFile::ReplacingFile(std::filesystem::path target, unsigned mode) : target_(std::move(target)), mode_(mode) {}

ReplacingFile::~ReplacingFile() { Abandon(); }

bool ReplacingFile::Open() {
  // Opening again drops an unfinished temporary and starts over.
  Abandon();
  if (target_.filename().empty()) return false;
  std::string name = (target_.parent_path() / ("." + target_.filename().string() + ".part-XXXXXX")).string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  fd_ = fd;
  // Recorded only once the file exists, and before fchmod, so that Abandon removes exactly what
  // was created here.
  temporary_ = name;
  written_ = 0;
  if (::fchmod(fd_, mode_) != 0) {
    Abandon();
    return false;
  }
  return true;
}

bool ReplacingFile::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    // Counts partial progress too, so after a failed Write the total still includes the bytes that
    // got through. It stays until the next successful creation in Open.
    written_ += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReplacingFile::Commit() {
  if (fd_ < 0) return false;
  const bool flushed = ::fsync(fd_) == 0;
  const bool closed = ::close(fd_) == 0;
  // Cleared even if close failed, so that Abandon does not close the same number again, which
  // might by then belong to another file.
  fd_ = -1;
  if (!flushed || !closed || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    Abandon();
    return false;
  }
  // The temporary's name no longer exists; forgetting it leaves the destructor nothing to unlink.
  temporary_.clear();
  // Make the rename itself durable.
  const auto folder = target_.parent_path();
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// Safe to repeat: each resource is forgotten once released, so later calls do nothing.
void ReplacingFile::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace platform
