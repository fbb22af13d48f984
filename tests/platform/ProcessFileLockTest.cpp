// The process-wide flock: two objects on one file stand for two processes
// (each has its own open file, and flock sets them against each other).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/lock/ProcessFileLock.h"
#include "support/LockFaults.h"
#include "support/TestAppFolder.h"

namespace {

using namespace std::chrono_literals;
using Result = platform::ProcessFileLock::Result;
using testing_support::LockFault;

// Follows the count of holds: two successful TryHold calls on one object need two releases. After
// the first the count is 1 and the other object still gets Busy; after the second it is 0 and the
// other gets in.
TEST(ProcessFileLock, HoldsNestAndTheLastReleaseLetsTheOtherHolderIn) {
  testing_support::TestAppFolder folder(false);
  const auto file = folder / "record.lock";
  platform::ProcessFileLock mine(file);
  platform::ProcessFileLock theirs(file);

  ASSERT_EQ(mine.TryHold(), Result::Held);
  EXPECT_TRUE(std::filesystem::exists(file));
  // The lock file is created with mode 0600 exactly: perms::all masks the nine permission bits,
  // and any bit for group or others would make the comparison fail.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(theirs.TryHold(), Result::Busy);
  EXPECT_EQ(mine.TryHold(), Result::Held);  // a second part of the same process
  mine.Release();
  EXPECT_EQ(theirs.TryHold(), Result::Busy);
  mine.Release();
  EXPECT_EQ(theirs.TryHold(), Result::Held);
  EXPECT_EQ(mine.TryHold(), Result::Busy);
  theirs.Release();
  theirs.Release();  // one too many changes nothing
  EXPECT_EQ(mine.TryHold(), Result::Held);
  mine.Release();
}

TEST(ProcessFileLock, WaitingEndsAtTheDeadlineOrWhenTheLockComes) {
  testing_support::TestAppFolder folder(false);
  auto mine = std::make_shared<platform::ProcessFileLock>(folder / "record.lock");
  auto theirs = std::make_shared<platform::ProcessFileLock>(folder / "record.lock");
  {
    // This hold is given no deadline and the lock is free, so it is granted at once. It lasts to
    // the end of the block, which keeps the other object waiting for its full time.
    const platform::FileLockHold held(mine);
    ASSERT_TRUE(held.Held());
    const auto start = std::chrono::steady_clock::now();
    const platform::FileLockHold waited(theirs, start + 50ms);
    EXPECT_FALSE(waited.Held());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  }
  // The first holder went with the block, so the lock is free. The ten seconds are only an upper
  // bound for a slow machine, not a time the test expects to spend.
  const platform::FileLockHold now(theirs, std::chrono::steady_clock::now() + 10s);
  EXPECT_TRUE(now.Held());
  // Nothing to guard: granted.
  EXPECT_TRUE(platform::FileLockHold(nullptr).Held());
}

// Only another holder is waited for; a lock file that cannot be used ends
// the wait at once, and its cause is logged.
TEST(ProcessFileLock, OnlyAnotherHolderIsWaitedForAndEveryOtherFailureIsLoggedAtOnce) {
  struct Row {
    LockFault fault;
    Result result;
    const char* logged;  // after "<program>: lock file <path>: "; "" for nothing
  };
  const Row rows[] = {
      {LockFault::FolderInPlace, Result::Fault, "open: Is a directory"},
      {LockFault::NoPermission, Result::Fault, "open: Permission denied"},
      {LockFault::ReadOnlyFolder, Result::Fault, "open: Read-only file system"},
      {LockFault::NoLocks, Result::Fault, "flock: No locks available"},
      {LockFault::HeldElsewhere, Result::Busy, ""},
  };
  // Remembers why a row could not be arranged, so that the others still run before the test
  // reports itself as skipped.
  std::string unavailable;
  for (const Row& row : rows) {
    SCOPED_TRACE(Describe(row.fault));
    testing_support::TestAppFolder folder(false);
    const auto file = folder / "record.lock";
    testing_support::ArrangedLockFault fault(row.fault, file);
    if (!fault.Unavailable().empty()) {
      unavailable = fault.Unavailable();
      continue;
    }
    ASSERT_EQ(fault.Error(), "");
    auto lock = std::make_shared<platform::ProcessFileLock>(file);
    // Held is expected by no row, so it shows up as a failure if the callback never sets the
    // result.
    Result result = Result::Held;
    std::chrono::milliseconds took{};
    testing_support::StderrCapture log;
    ASSERT_EQ(fault.Run([&] {
      took = testing_support::Timed([&] {
        // The deadline of one second separates the two outcomes: Busy must use all of it, while a
        // Fault must come back in under half of it.
        const platform::FileLockHold hold(lock, std::chrono::steady_clock::now() + 1s);
        result = hold.Result();
      });
    }), "");
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(result, row.result);
    if (row.result == Result::Busy) {
      EXPECT_GE(took, 1s) << "tried until the deadline";
      EXPECT_EQ(lines, std::vector<std::string>{});
    } else {
      EXPECT_LT(took, 500ms) << "answered at once";
      // Exactly one line is expected: a fault that was tried again until the deadline would be
      // logged again and again.
      EXPECT_EQ(lines, std::vector<std::string>{"PlatformTests: lock file " + file.string() + ": " + row.logged});
    }
    // Once the fault is gone the lock is this process's.
    fault.Clear();
    if (row.fault == LockFault::FolderInPlace || row.fault == LockFault::NoLocks ||
        row.fault == LockFault::HeldElsewhere) {
      // The same object is used again, so a Fault or Busy answer must not leave it unable to take
      // the lock later.
      EXPECT_EQ(lock->TryHold(), Result::Held);
      lock->Release();
    }
  }
  if (!unavailable.empty()) GTEST_SKIP() << "the read-only folder was not tried: " << unavailable;
}

// The text expected below is that of ELOOP, which open gives for a link in the last place of the
// path when told not to follow it. The link's target is missing, so following it with creation
// would make the file.
TEST(ProcessFileLock, LinkInPlaceOfTheFileIsNotFollowed) {
  testing_support::TestAppFolder folder(false);
  std::filesystem::create_symlink(folder / "elsewhere", folder / "record.lock");
  platform::ProcessFileLock lock(folder / "record.lock");
  testing_support::StderrCapture log;
  EXPECT_EQ(lock.TryHold(), Result::Fault);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"PlatformTests: lock file " + (folder / "record.lock").string() +
                                                  ": open: Too many levels of symbolic links"});
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
}

// The descriptors the process has open now.
std::set<std::string> OpenDescriptors() {
  std::set<std::string> open;
  // The iterator has a descriptor of its own open while it reads, and that one is listed too. With
  // 0 to 2 open, a snapshot holds 0 to 3; with the lock on 3 the iterator moves to 4, one entry
  // more, and after the release the sets are equal again.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) open.insert(entry.path().filename());
  return open;
}

TEST(ProcessFileLock, ReleasedAndDestroyedLockLeavesTheOtherDescriptorsOfTheProcessOpen) {
  // Standard input open, as a lock's stale descriptor number would most
  // likely name it.
  if (::fcntl(0, F_GETFD) < 0) {
    // open returns the lowest free number, which is 0 once fcntl has found it closed.
    ASSERT_EQ(::open("/dev/null", O_RDONLY), 0);
  }
  testing_support::TestAppFolder folder(false);
  const std::set<std::string> before = OpenDescriptors();
  {
    platform::ProcessFileLock lock(folder / "record.lock");
    ASSERT_EQ(lock.TryHold(), Result::Held);
    EXPECT_EQ(OpenDescriptors().size(), before.size() + 1);
    lock.Release();
    // The last release closes the lock file and does not merely unlock it, so the set must match
    // the one from before, number by number.
    EXPECT_EQ(OpenDescriptors(), before);
  }
  // By now the number the lock had may belong to something else, so the destructor must not close
  // it a second time.
  EXPECT_EQ(OpenDescriptors(), before) << "destroying the released lock closed a descriptor it no longer owned";
}

TEST(ProcessFileLock, DestroyedWhileHeldLetsTheLockGoWhateverDescriptorItGot) {
  testing_support::TestAppFolder folder(false);
  const auto file = folder / "record.lock";
  // With standard input closed the lock file gets descriptor 0.
  const int input = ::dup(0);
  ::close(0);
  {
    platform::ProcessFileLock lock(file);
    ASSERT_EQ(lock.TryHold(), Result::Held);
    // Proves the setup: descriptor 0 is a valid one, and a lock that took 0 for "none" would not
    // let it go on destruction.
    EXPECT_GE(::fcntl(0, F_GETFD), 0) << "the lock file did not get descriptor 0";
  }
  // Looked at before standard input is put back, because dup2 would fill descriptor 0 again and
  // hide whether the destructor had closed it.
  const bool freed = ::fcntl(0, F_GETFD) < 0;
  platform::ProcessFileLock other(file);
  const Result taken = other.TryHold();
  // dup gave -1 if standard input was closed from the start; then there is nothing to put back.
  if (input >= 0) {
    ::dup2(input, 0);
    ::close(input);
  }
  EXPECT_TRUE(freed) << "the destroyed lock kept its descriptor";
  EXPECT_EQ(taken, Result::Held) << "the destroyed lock still held the lock";
}

}  // namespace
