/*
 * Finds the folder the program runs from and reads and replaces files durably. The folder comes
 * from an override shared by all threads under a mutex, or else from the running executable's
 * link. Replacement goes through a temporary file that is flushed before it is renamed, and the
 * folder is flushed after that.
 */
#include "platform/fs/AppFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

namespace platform {
namespace {

std::mutex g_overrideMutex;
std::filesystem::path g_override;

// A write may take only part of the bytes, so the loop goes on with the rest; a signal before any
// byte was written just repeats the call.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::filesystem::path ApplicationFolder() {
  {
    std::lock_guard lock(g_overrideMutex);
    if (!g_override.empty()) return g_override;
  }
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const auto folder = exe.parent_path();
  // A program directly under "/" is refused as well: "/app" has the parent "/".
  if (ec || folder.empty() || folder == folder.root_path())
    throw std::runtime_error("application folder cannot be resolved");
  return folder;
}

void OverrideApplicationFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(g_overrideMutex);
  g_override = folder;
}

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, unsigned mode) {
  // The temporary shares the target's folder because rename cannot cross file systems: "log/a.txt"
  // is written as "log/.a.txt." plus six characters that mkstemp fills in.
  std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return false;
  // mkstemp creates the file for the owner only, so the mode is set explicitly, unaffected by the
  // umask. The data must be on disk before the rename, or a crash could leave the new name on
  // incomplete contents.
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // close stands first so that it runs even after an earlier failure.
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(tmpl.c_str(), target.c_str()) == 0) {
    // Make the rename itself durable.
    const int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return true;
  }
  ::unlink(tmpl.c_str());
  return false;
}

void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  // Replaces whatever `bytes` held; an empty file gives an empty string and still counts as read.
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace platform
