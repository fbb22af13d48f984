#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/lock/InstanceLock.h"
#include "support/TestAppFolder.h"

namespace {

class InstanceLockTest : public testing::Test {
 protected:
  InstanceLockTest() { platform::OverrideInstanceLockFolder(folder_.Path()); }
  ~InstanceLockTest() override { platform::OverrideInstanceLockFolder({}); }
  testing_support::TestAppFolder folder_{false};
};

TEST_F(InstanceLockTest, SecondHolderFindsTheLockTakenUntilTheFirstLetsGo) {
  {
    platform::InstanceLock first("0xbd38f4c9, 0x6391");
    EXPECT_TRUE(first.Held());
    EXPECT_FALSE(first.AlreadyExists());
    EXPECT_TRUE(platform::InstanceLock::IsHeld("0xbd38f4c9, 0x6391"));
    platform::InstanceLock second("0xbd38f4c9, 0x6391");
    EXPECT_TRUE(second.AlreadyExists());
    EXPECT_FALSE(second.Held());
    platform::InstanceLock other("another name");
    EXPECT_TRUE(other.Held());
  }
  EXPECT_FALSE(platform::InstanceLock::IsHeld("0xbd38f4c9, 0x6391"));
  platform::InstanceLock again("0xbd38f4c9, 0x6391");
  EXPECT_TRUE(again.Held());
}

TEST_F(InstanceLockTest, ProbingDoesNotTakeTheLock) {
  EXPECT_FALSE(platform::InstanceLock::IsHeld("probe"));
  platform::InstanceLock lock("probe");
  EXPECT_TRUE(lock.Held());
}

TEST_F(InstanceLockTest, LockOfAKilledHolderIsFree) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::InstanceLock lock("killed holder");
    const char held = lock.Held() ? '1' : '0';
    (void)!::write(ready[1], &held, 1);
    for (;;) ::pause();
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, '1');
  EXPECT_TRUE(platform::InstanceLock("killed holder").AlreadyExists());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(platform::InstanceLock("killed holder").Held());
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(InstanceLockTest, LockFileNameKeepsOnlyLettersAndDigitsOfTheName) {
  const std::string file = platform::InstanceLockFile("0xbd38f4c9, 0x6391/../x").filename().string();
  EXPECT_EQ(file, "tarvo-0xbd38f4c9-0x6391-x-" + std::to_string(::getuid()) + ".lock");
  EXPECT_EQ(platform::InstanceLockFile("a").parent_path(), folder_.Path());
}

TEST_F(InstanceLockTest, PlantedLinkIsNotFollowed) {
  const auto target = folder_ / "victim";
  std::filesystem::create_symlink(target, platform::InstanceLockFile("linked"));
  platform::InstanceLock lock("linked");
  EXPECT_FALSE(lock.Held());
  EXPECT_FALSE(lock.AlreadyExists());
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
