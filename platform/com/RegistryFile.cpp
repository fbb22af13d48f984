/*
 * Reads and rewrites one registry hive file as a whole. Load parses the file into a tree; Edit
 * prepares the folder, takes the lock, loads, applies the caller's change and replaces the file if
 * the tree was modified. System errors become result codes on the way out.
 */
#include "platform/com/RegistryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/fs/ReplacingFile.h"
#include "platform/lock/LockFile.h"

namespace platform::com {
namespace {

HRESULT WriteFailure(int error) {
  return error == EACCES || error == EPERM || error == EROFS ? E_ACCESSDENIED : REGDB_E_WRITEREGDB;
}

// Holds the hive's lock file exclusively while alive, waiting for another
// writer to finish first; a lock file that cannot be used is logged.
class HiveLock {
 public:
  explicit HiveLock(const std::filesystem::path& file)
      : attempt_(TakeLockFile(file.string() + ".lock", true, 0644)) {}
  ~HiveLock() {
    // Closing the descriptor gives up the lock; a negative one means it was never obtained.
    if (attempt_.fd >= 0) ::close(attempt_.fd);
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;

  int Error() const { return attempt_.error; }

 private:
  const LockAttempt attempt_;
};

}  // namespace

HRESULT RegistryFile::Load(RegistryTree& tree) const {
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return REGDB_E_READREGDB;
    tree = RegistryTree();
    return S_OK;
  }
  std::string text;
  char buffer[8192];
  bool failed = false;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal has lost no data and is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = true;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (failed) return REGDB_E_READREGDB;
  auto read = RegistryTree::FromText(text);
  if (!read) return REGDB_E_READREGDB;
  // Assigned once everything has parsed, so a failed Load leaves the caller's tree as it was.
  tree = std::move(*read);
  return S_OK;
}

HRESULT RegistryFile::Edit(const std::function<HRESULT(RegistryTree&)>& change) {
  const auto folder = file_.parent_path();
  std::error_code error;
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) return WriteFailure(error.value());
  }
  // The folder has to exist by now, because the lock file lies in it. Loading comes after locking;
  // otherwise another writer's change made in between would be overwritten.
  const HiveLock lock(file_);
  if (lock.Error() != 0) return WriteFailure(lock.Error());

  RegistryTree tree;
  if (const HRESULT hr = Load(tree); Failed(hr)) return hr;
  if (const HRESULT hr = change(tree); Failed(hr)) return hr;
  // A change that altered nothing leaves the file untouched.
  if (!tree.Modified()) return S_OK;

  platform::ReplacingFile out(file_, 0644);
  if (!out.Open()) return WriteFailure(errno);
  if (!out.Write(tree.ToText()) || !out.Commit()) return REGDB_E_WRITEREGDB;
  return S_OK;
}

}  // namespace platform::com
