/*
 * Checks that a named lock has one holder at a time, within a process and between processes, and
 * that a lock file or folder which cannot be used gives a lock neither held nor taken, with a
 * logged line for the cause. The fixture sends lock files to a temporary folder through an
 * override, which two of its tests set anew. The tests of the folder choice do without the fixture
 * and steer it by XDG_RUNTIME_DIR or pass a base folder. Where a fault or mount exists only inside
 * a callback, results leave it in local variables.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/lock/InstanceLock.h"
#include "support/ScopedEnv.h"
#include "support/LockFaults.h"
#include "support/OwnNamespaces.h"
#include "support/TestAppFolder.h"

namespace {

class InstanceLockTest : public testing::Test {
 protected:
  // folder_ is a member, so it exists before this body runs, and it is removed only after the
  // destructor's body has dropped the override: the override does not outlive the folder it names.
  InstanceLockTest() { platform::OverrideInstanceLockFolder(folder_.Path()); }
  ~InstanceLockTest() override { platform::OverrideInstanceLockFolder({}); }
  testing_support::TestAppFolder folder_{false};
};

TEST_F(InstanceLockTest, SecondHolderFindsTheLockTakenUntilTheFirstLetsGo) {
  {
    // The inner block sets the lifetime: all three locks are destroyed at its end, and the checks
    // after it rely on that to find the name free again.
    platform::InstanceLock first("0xbd38f4c9, 0x6391");
    EXPECT_TRUE(first.Held());
    EXPECT_FALSE(first.AlreadyExists());
    EXPECT_TRUE(platform::InstanceLock::IsHeld("0xbd38f4c9, 0x6391"));
    // The second object is in the same process and is refused all the same, so a lock belongs to
    // the object that took it and not to the process.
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
  // A probe of a free name has to let go of what it touched, or the lock made next would find the
  // name taken.
  EXPECT_FALSE(platform::InstanceLock::IsHeld("probe"));
  platform::InstanceLock lock("probe");
  EXPECT_TRUE(lock.Held());
}

// A program started with its standard input closed gets descriptor 0 for
// the lock file it probes: the probe lets it go all the same.
TEST_F(InstanceLockTest, ProbingWithStandardInputClosedKeepsNothing) {
  // Keeps a copy of standard input to put back later. Once descriptor 0 is closed it is the lowest
  // free number, which is the one the next open gets.
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  ::close(STDIN_FILENO);
  // Both probes must run before standard input is restored: dup2 closes whatever sits on
  // descriptor 0, and with it a lock the first probe had left there.
  const bool first = platform::InstanceLock::IsHeld("probe");
  const bool second = platform::InstanceLock::IsHeld("probe");
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_FALSE(first);
  EXPECT_FALSE(second) << "the first probe kept the lock";
}

TEST_F(InstanceLockTest, LockOfAKilledHolderIsFree) {
  // The child reports over this pipe once it has tried for the lock, so the parent does not look
  // too early.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child never leaves this branch. It sleeps with the lock in scope until SIGKILL ends it, so
  // no destructor runs and only the kernel's closing of its descriptors can free the lock.
  if (child == 0) {
    platform::InstanceLock lock("killed holder");
    const char held = lock.Held() ? '1' : '0';
    (void)!::write(ready[1], &held, 1);
    for (;;) ::pause();
  }
  char held = 0;
  // Blocks until the child's byte arrives; from then on the lock is in the child's hands if the
  // byte is '1'.
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, '1');
  EXPECT_TRUE(platform::InstanceLock("killed holder").AlreadyExists());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The child has been waited for by now, so its descriptors are closed and the lock can be had
  // without a retry.
  EXPECT_TRUE(platform::InstanceLock("killed holder").Held());
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(InstanceLockTest, LockFileNameKeepsOnlyLettersAndDigitsOfTheName) {
  // A run of other characters becomes a single dash: ", " and "/../" each give one. For user 1000
  // the name is tarvo-0xbd38f4c9-0x6391-x-1000.lock, which cannot lead out of the lock folder.
  const std::string file = platform::InstanceLockFile("0xbd38f4c9, 0x6391/../x").filename().string();
  EXPECT_EQ(file, "tarvo-0xbd38f4c9-0x6391-x-" + std::to_string(::getuid()) + ".lock");
  EXPECT_EQ(platform::InstanceLockFile("a").parent_path(), folder_.Path());
}

TEST_F(InstanceLockTest, PlantedLinkIsNotFollowed) {
  // The target does not exist. An open that followed the link and created the file would make it,
  // which the check for the target below would show.
  const auto target = folder_ / "victim";
  std::filesystem::create_symlink(target, platform::InstanceLockFile("linked"));
  testing_support::StderrCapture log;
  platform::InstanceLock lock("linked");
  EXPECT_FALSE(lock.Held());
  EXPECT_FALSE(lock.AlreadyExists());
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(log.Lines().size(), 1u);
}

// Only another holder makes the lock exist already; a lock file that cannot
// be used is neither held nor taken, as a named mutex that cannot be made,
// and its cause is logged. Nothing waits.
TEST_F(InstanceLockTest, OnlyAnotherHolderCountsAsRunningAndEveryOtherFailureIsLogged) {
  using testing_support::LockFault;
  struct Row {
    LockFault fault;
    bool alreadyExists;
    const char* logged;  // after "<program>: lock file <path>: "; "" for nothing
  };
  const Row rows[] = {
      {LockFault::FolderInPlace, false, "open: Is a directory"},
      {LockFault::NoPermission, false, "open: Permission denied"},
      {LockFault::ReadOnlyFolder, false, "open: Read-only file system"},
      {LockFault::NoLocks, false, "flock: No locks available"},
      {LockFault::HeldElsewhere, true, ""},
  };
  // A fault that cannot be arranged here is only remembered, so the remaining rows still run; the
  // skip is reported after the loop.
  std::string unavailable;
  for (const Row& row : rows) {
    SCOPED_TRACE(Describe(row.fault));
    testing_support::TestAppFolder folder(false);
    // Has to come before the file name is asked for, since the path is derived from the folder in
    // force. Each row gets a fresh folder, so nothing of the previous fault is left in it.
    platform::OverrideInstanceLockFolder(folder.Path());
    const auto file = platform::InstanceLockFile("0xbd38f4c9, 0x6391");
    testing_support::ArrangedLockFault fault(row.fault, file);
    if (!fault.Unavailable().empty()) {
      unavailable = fault.Unavailable();
      continue;
    }
    ASSERT_EQ(fault.Error(), "");
    // The three results start as the opposite of what the row expects, so a callback that never
    // ran fails the checks. For HeldElsewhere the last two start false and must become true.
    bool held = true;
    bool alreadyExists = !row.alreadyExists;
    bool seenHeld = !row.alreadyExists;
    std::chrono::milliseconds took{};
    testing_support::StderrCapture log;
    ASSERT_EQ(fault.Run([&] {
      took = testing_support::Timed([&] {
        const platform::InstanceLock lock("0xbd38f4c9, 0x6391");
        held = lock.Held();
        alreadyExists = lock.AlreadyExists();
        seenHeld = platform::InstanceLock::IsHeld("0xbd38f4c9, 0x6391");
      });
    }), "");
    const std::vector<std::string> lines = log.Lines();
    EXPECT_FALSE(held);
    EXPECT_EQ(alreadyExists, row.alreadyExists);
    EXPECT_EQ(seenHeld, row.alreadyExists);
    EXPECT_LT(took, std::chrono::milliseconds(500));
    const std::string line = "PlatformTests: lock file " + file.string() + ": " + row.logged;
    // Once by the lock, once by the probe.
    EXPECT_EQ(lines, *row.logged ? (std::vector<std::string>{line, line}) : std::vector<std::string>{});
  }
  if (!unavailable.empty()) GTEST_SKIP() << "the read-only folder was not tried: " << unavailable;
}

// Someone else's file stands where this user's lock folder under /tmp
// belongs (seen in a /tmp of this thread's own).
TEST_F(InstanceLockTest, WithoutAFolderForItNoLockIsHeldOrTakenAndThatIsLogged) {
  // Takes back the fixture's override, so that the folder is chosen from the environment and /tmp
  // as in the program.
  platform::OverrideInstanceLockFolder({});
  testing_support::ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
  if (const std::string why = testing_support::PrivilegesUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const std::string uid = std::to_string(::getuid());
  bool held = true;
  bool alreadyExists = true;
  bool seenHeld = true;
  testing_support::StderrCapture log;
  ASSERT_EQ(testing_support::RunWithOwnTmp([&] {
    // Written inside the callback because only there is /tmp the thread's own; outside it the file
    // would land in the real one.
    std::ofstream("/tmp/tarvo-" + uid) << "not a folder";
    const platform::InstanceLock lock("0xbd38f4c9, 0x6391");
    held = lock.Held();
    alreadyExists = lock.AlreadyExists();
    seenHeld = platform::InstanceLock::IsHeld("0xbd38f4c9, 0x6391");
  }), "");
  EXPECT_FALSE(held);
  EXPECT_FALSE(alreadyExists);
  EXPECT_FALSE(seenHeld);
  // The message carries the lock's name as given, not a file path, as there is no folder to build
  // one from. It is expected twice, from the lock and from the probe.
  const std::string line = "PlatformTests: no folder for the lock of 0xbd38f4c9, 0x6391: neither XDG_RUNTIME_DIR "
                           "nor /tmp/tarvo-" + uid + " can be used";
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{line, line}));
}

using testing_support::ScopedEnv;

// Without a runtime folder, locks go to the user's own folder under /tmp:
// a lock file another user made in /tmp itself cannot stop this user's program.
TEST(InstanceLockFolder, WithoutARuntimeFolderLocksLieInTheUsersOwnFolder) {
  const std::filesystem::path own = "/tmp/tarvo-" + std::to_string(::getuid());
  // Four values that cannot serve: unset, empty, not absolute, and absolute but missing. Each must
  // lead to the same folder under /tmp.
  for (const char* runtime : {static_cast<const char*>(nullptr), "", "relative/path", "/no/such/folder"}) {
    SCOPED_TRACE(runtime ? runtime : "(unset)");
    ScopedEnv env("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(platform::InstanceLockFile("probe").parent_path(), own);
  }
  struct stat st {};
  // Asking for a lock file's path has already made the folder. lstat looks at the entry itself, so
  // a link to a folder would not pass as one.
  ASSERT_EQ(::lstat(own.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  testing_support::TestAppFolder runtime(false);
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
  // A usable runtime folder holds the lock files directly, with no folder per user below it.
  EXPECT_EQ(platform::InstanceLockFile("probe").parent_path(), runtime.Path());
}

// The program hands the same folder to the libraries that want a runtime
// folder; a runtime folder of the desktop's own is never replaced.
TEST(InstanceLockFolder, MissingRuntimeFolderBecomesTheLocksFolderClosedToOthers) {
  const std::string own = "/tmp/tarvo-" + std::to_string(::getuid());
  for (const char* runtime : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(runtime ? "(empty)" : "(unset)");
    ScopedEnv env("XDG_RUNTIME_DIR", runtime);
    platform::ProvideRuntimeFolder();
    // Must stop the test here: building a std::string from a null pointer, as the next check
    // would, is undefined.
    ASSERT_NE(std::getenv("XDG_RUNTIME_DIR"), nullptr);
    EXPECT_EQ(std::string(std::getenv("XDG_RUNTIME_DIR")), own);
    EXPECT_EQ(platform::InstanceLockFile("probe").parent_path(), own);
    struct stat st {};
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
  ScopedEnv env("XDG_RUNTIME_DIR", "/run/user/4242");
  platform::ProvideRuntimeFolder();
  EXPECT_EQ(std::string(std::getenv("XDG_RUNTIME_DIR")), "/run/user/4242");
}

TEST(InstanceLockFolder, PerUserFolderIsRefusedUnlessItIsTheUsersAndClosedToOthers) {
  testing_support::TestAppFolder base(false);
  const std::filesystem::path folder = base / ("tarvo-" + std::to_string(::getuid()));
  // remove_all deletes a link itself and not what it points to, so the row with the link leaves
  // "elsewhere" behind in the base folder, where it disturbs no later row.
  const auto reset = [&] { std::filesystem::remove_all(folder); };
  struct Row {
    const char* name;
    // Modes are set with chmod after the folder is made, because the umask would take bits away
    // from a mode given at creation.
    std::function<void()> plant;  // what is in the place of the folder beforehand
    bool accepted;
  } rows[] = {
      {"missing: made", [] {}, true},
      {"this user's, mode 0700", [&] { std::filesystem::create_directory(folder); ::chmod(folder.c_str(), 0700); },
       true},
      {"this user's, writable by everyone",
       [&] { std::filesystem::create_directory(folder); ::chmod(folder.c_str(), 0777); }, false},
      {"this user's, writable by the group",
       [&] { std::filesystem::create_directory(folder); ::chmod(folder.c_str(), 0770); }, false},
      {"a link to a folder of this user",
       [&] {
         std::filesystem::create_directory(base / "elsewhere");
         std::filesystem::create_directory_symlink(base / "elsewhere", folder);
       },
       false},
      {"a file", [&] { std::ofstream(folder) << "x"; }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reset();
    row.plant();
    const std::filesystem::path got = platform::PerUserLockFolder(base.Path());
    if (row.accepted) {
      EXPECT_EQ(got, folder);
      struct stat st {};
      ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u);
    } else {
      // An empty path is how a refusal is told; what was planted is not repaired and then
      // accepted.
      EXPECT_TRUE(got.empty()) << got;
    }
  }
}

// A folder closed to others but of another owner stands where this user's
// folder belongs. Root makes one and gives it to nobody. A normal user
// cannot give a folder away: root's own folder (else the root folder, also
// root's and closed to writes of others) is bound in its place, seen on a
// thread with a mount namespace of its own.
TEST(InstanceLockFolder, FolderOfAnotherOwnerIsRefused) {
  testing_support::TestAppFolder base(false);
  const std::filesystem::path folder = base / ("tarvo-" + std::to_string(::getuid()));
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0700);
  if (::getuid() == 0) {
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(platform::PerUserLockFolder(base.Path()).empty());
    return;
  }
  if (const std::string why = testing_support::PrivilegesUnavailable(); !why.empty()) GTEST_SKIP() << why;
  // Tells whether a path is a real folder of someone else that group and others cannot write to.
  // Mode 0755 passes, as 0755 & 0022 is 0; 0775 leaves 0020 and does not.
  const auto ofAnotherOwner = [](const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid != ::getuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  };
  std::filesystem::path other;
  for (const char* candidate : {"/root", "/"}) {
    if (ofAnotherOwner(candidate)) {
      other = candidate;
      break;
    }
  }
  ASSERT_FALSE(other.empty()) << "neither /root nor / is a folder of another owner closed to writes of others";
  bool planted = false;
  bool refused = false;
  ASSERT_EQ(testing_support::RunWithOwnMounts(
                [&] {
                  // Returns an empty string on success, else the reason. MS_REC takes the mounts
                  // below along: a bind without them can be refused in a namespace with fewer
                  // privileges, as it would uncover what they hide.
                  return ::mount(other.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0
                             ? std::string()
                             : "bind " + other.string() + ": " + std::strerror(errno);
                },
                [&] {
                  // The bind is seen only on this thread, so both answers are taken here. planted
                  // proves that the other owner's folder was in place, without which a refusal
                  // would show nothing.
                  planted = ofAnotherOwner(folder);
                  refused = platform::PerUserLockFolder(base.Path()).empty();
                }),
            "");
  ASSERT_TRUE(planted) << other << " bound in place";
  EXPECT_TRUE(refused);
}

}  // namespace
