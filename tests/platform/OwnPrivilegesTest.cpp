// The privileges the tests take for themselves (support/OwnNamespaces.h):
// a program's threads act as the user who started it, and only a thread
// that raises its capabilities has more, only while it does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "support/OwnNamespaces.h"
#include "support/TestAppFolder.h"

namespace {

// Whether the calling thread may open `file` for writing; errno of the refusal.
int OpenError(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

class OwnPrivileges : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = testing_support::PrivilegesUnavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(::close(::open(closed_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0)), 0);
  }

  testing_support::TestAppFolder folder_{false};
  const std::filesystem::path closed_ = folder_ / "mode-0000";
  // Root's rights pass over mode bits; a normal user's do not.
  const int asTheUser_ = ::getuid() == 0 ? 0 : EACCES;
};

TEST_F(OwnPrivileges, ThreadsActAsTheUserUnlessTheyRaiseTheirCapabilities) {
  EXPECT_EQ(OpenError(closed_), asTheUser_) << "the program's first thread";
  std::thread([&] {
    EXPECT_EQ(OpenError(closed_), asTheUser_) << "a thread it started";
    {
      const testing_support::RaisedCapabilities raised;
      ASSERT_EQ(raised.Error(), "");
      EXPECT_EQ(OpenError(closed_), 0) << "raised";
      EXPECT_EQ(::unshare(CLONE_NEWNS), 0) << "raised: a mount namespace of the thread's own";
    }
    EXPECT_EQ(OpenError(closed_), asTheUser_) << "lowered again";
  }).join();
  EXPECT_EQ(OpenError(closed_), asTheUser_) << "the first thread after the other raised its own";
}

TEST_F(OwnPrivileges, WithoutItsRightsOverFilesAThreadIsRefusedByModeBitsEvenAsRoot) {
  std::thread([&] {
    ASSERT_EQ(testing_support::DropFileRights(), "");
    EXPECT_EQ(OpenError(closed_), EACCES);
    const testing_support::RaisedCapabilities raised;
    EXPECT_EQ(OpenError(closed_), EACCES) << "raising brings back only what is permitted";
  }).join();
  EXPECT_EQ(OpenError(closed_), asTheUser_) << "the other threads keep theirs";
}

}  // namespace
