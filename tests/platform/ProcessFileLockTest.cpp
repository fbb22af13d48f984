// The process-wide flock: two objects on one file stand for two processes
// (each has its own open file, and flock sets them against each other).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/lock/ProcessFileLock.h"
#include "support/TestAppFolder.h"

namespace {

using namespace std::chrono_literals;

TEST(ProcessFileLock, HoldsNestAndTheLastReleaseLetsTheOtherHolderIn) {
  testing_support::TestAppFolder folder(false);
  const auto file = folder / "record.lock";
  platform::ProcessFileLock mine(file);
  platform::ProcessFileLock theirs(file);

  ASSERT_TRUE(mine.TryHold());
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(theirs.TryHold());
  EXPECT_TRUE(mine.TryHold());  // a second part of the same process
  mine.Release();
  EXPECT_FALSE(theirs.TryHold());
  mine.Release();
  EXPECT_TRUE(theirs.TryHold());
  EXPECT_FALSE(mine.TryHold());
  theirs.Release();
  theirs.Release();  // one too many changes nothing
  EXPECT_TRUE(mine.TryHold());
  mine.Release();
}

TEST(ProcessFileLock, WaitingEndsAtTheDeadlineOrWhenTheLockComes) {
  testing_support::TestAppFolder folder(false);
  auto mine = std::make_shared<platform::ProcessFileLock>(folder / "record.lock");
  auto theirs = std::make_shared<platform::ProcessFileLock>(folder / "record.lock");
  {
    const platform::FileLockHold held(mine);
    ASSERT_TRUE(held.Held());
    const auto start = std::chrono::steady_clock::now();
    const platform::FileLockHold waited(theirs, start + 50ms);
    EXPECT_FALSE(waited.Held());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  }
  const platform::FileLockHold now(theirs, std::chrono::steady_clock::now() + 10s);
  EXPECT_TRUE(now.Held());
  // Nothing to guard: granted.
  EXPECT_TRUE(platform::FileLockHold(nullptr).Held());
}

TEST(ProcessFileLock, LinkInPlaceOfTheFileIsNotFollowed) {
  testing_support::TestAppFolder folder(false);
  std::filesystem::create_symlink(folder / "elsewhere", folder / "record.lock");
  platform::ProcessFileLock lock(folder / "record.lock");
  EXPECT_FALSE(lock.TryHold());
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
}

}  // namespace
