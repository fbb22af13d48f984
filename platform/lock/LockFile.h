#pragma once
// The two steps every lock file of the layer takes (InstanceLock,
// ProcessFileLock).
#include <filesystem>

namespace platform {

// Opens (creating it, mode 0600, when missing) the lock file without
// following a link planted in its place and without handing it to programs
// started later; -1 when it cannot be opened.
int OpenLockFile(const std::filesystem::path& file);

// flock LOCK_EX on `fd` without waiting: true when taken; `busy` tells
// whether someone else holds it.
bool TryLockFile(int fd, bool& busy);

}  // namespace platform
