#pragma once
// The steps every lock file of the layer takes (InstanceLock,
// ProcessFileLock, the class registry's hive lock): opening the file and
// taking its flock. Only a lock that another holder has is busy; a file that
// cannot be opened or locked for any other reason (a folder or a link in its
// place, no right to it, a read-only or flock-less file system) is a fault,
// which is logged here with its cause.
#include <sys/types.h>

#include <filesystem>

namespace platform {

struct LockAttempt {
  enum class State { Taken, Busy, Fault };
  State state = State::Fault;
  int fd = -1;     // open and locked when Taken; the caller closes it, which lets the lock go
  int error = 0;   // errno of a fault
};

// Opens `file` (creating it with `mode` when missing) without following a
// link in its place and without handing it to programs started later, and
// takes flock LOCK_EX on it: at once, or waiting for another holder to let
// go when `wait`.
LockAttempt TakeLockFile(const std::filesystem::path& file, bool wait = false, mode_t mode = 0600);

}  // namespace platform
