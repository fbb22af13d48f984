// The launcher beside another launcher or a client: a lock held by another
// process keeps it out, a holder killed with SIGKILL does not, and started
// without an argument it waits a bounded time for a closing client.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "StartFixture.h"
#include "platform/lock/InstanceLock.h"
#include "support/LockFaults.h"
#include "platform/time/Clock.h"
#include "Start/shared/InstanceNames.h"

namespace start_test {
namespace {

using namespace std::chrono_literals;

// A lock held by another process until it is killed or told to end.
class Holder {
 public:
  Holder(const std::filesystem::path& lockFolder, const char* name)
      : child_({START_TEST_CHILD, "hold-lock", lockFolder.string(), name}) {
    ready_ = child_.ReadLine() == std::optional<std::string>("held");
  }
  bool Ready() const { return ready_; }
  RunningChild& Child() { return child_; }

 private:
  RunningChild child_;
  bool ready_ = false;
};

// Time that passes only when the launcher sleeps; the first sleep may run an
// action (the client letting its lock go while the launcher waits).
class WaitingTime final : public platform::Clock, public platform::Sleeper {
 public:
  WaitingTime() {
    platform::InstallClock(this);
    platform::InstallSleeper(this);
  }
  ~WaitingTime() override {
    platform::InstallClock(nullptr);
    platform::InstallSleeper(nullptr);
  }
  std::chrono::steady_clock::time_point Monotonic() const override { return now_; }
  std::tm LocalTime() const override { return {}; }
  void SleepFor(std::chrono::milliseconds duration) override {
    ++sleeps;
    now_ += duration;
    if (onFirstSleep && sleeps == 1) onFirstSleep();
  }
  std::function<void()> onFirstSleep;
  int sleeps = 0;

 private:
  std::chrono::steady_clock::time_point now_{};
};

class LockTableTest : public StartTest {
 protected:
  LockTableTest() { server_.SetManifestShape(sim::ManifestShape::Wrapped); }  // nothing to update
};

TEST_F(LockTableTest, AnotherLauncherKeepsItOut) {
  Holder other(folder_.Path(), kLauncherInstanceMutex);
  ASSERT_TRUE(other.Ready());
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(services_.messages, std::vector<std::string>{"客户端启动程序程序已经在运行"});
  EXPECT_TRUE(services_.started.empty());
  EXPECT_TRUE(server_.Fetched().empty());
}

TEST_F(LockTableTest, RunningClientKeepsItOutAtOnceWhenStartedWithAnArgument) {
  Holder client(folder_.Path(), kClientInstanceMutex);
  ASSERT_TRUE(client.Ready());
  WaitingTime time;
  EXPECT_EQ(Run({"0"}), -1);
  EXPECT_EQ(services_.messages, std::vector<std::string>{"客户端已经在运行"});
  EXPECT_EQ(time.sleeps, 0);
  EXPECT_TRUE(services_.started.empty());
  // The launcher never keeps the client's lock: the client still has it.
  EXPECT_TRUE(platform::InstanceLock::IsHeld(kClientInstanceMutex));
}

TEST_F(LockTableTest, HoldersKilledWithSigkillLeaveNoLockBehind) {
  for (const char* name : {kLauncherInstanceMutex, kClientInstanceMutex}) {
    SCOPED_TRACE(name);
    services_ = RecordingServices();
    Holder holder(folder_.Path(), name);
    ASSERT_TRUE(holder.Ready());
    holder.Child().Kill(SIGKILL);
    const int status = holder.Child().Wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Run({"0"}), 0);
    EXPECT_TRUE(services_.messages.empty());
    EXPECT_EQ(services_.started.size(), 1u);
  }
}

TEST_F(LockTableTest, WithoutAnArgumentAClientThatClosesWithinTheBoundIsWaitedFor) {
  auto client = std::make_unique<platform::InstanceLock>(kClientInstanceMutex);
  ASSERT_TRUE(client->Held());
  WaitingTime time;
  time.onFirstSleep = [&client] { client.reset(); };
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(time.sleeps, 1);
  EXPECT_TRUE(services_.messages.empty());
  ASSERT_EQ(services_.started.size(), 1u);
  EXPECT_EQ(services_.started[0].argv.back(), "0");
}

TEST_F(LockTableTest, WithoutAnArgumentAClientThatStaysPastTheBoundKeepsItOut) {
  Holder client(folder_.Path(), kClientInstanceMutex);
  ASSERT_TRUE(client.Ready());
  WaitingTime time;
  EXPECT_EQ(Run({}), -1);
  EXPECT_EQ(services_.messages, std::vector<std::string>{"客户端已经在运行"});
  // Ten seconds of polling every 100 ms, then no more.
  EXPECT_EQ(time.sleeps, 100);
  EXPECT_TRUE(services_.started.empty());
}

// Only another holder keeps the launcher out: of its own lock at once, of
// the client's after its bounded wait (it runs without an argument here). A
// lock file that cannot be used is a mutex that cannot be made: the launcher
// goes on without it and starts the client, and the cause is logged.
TEST_F(LockTableTest, OnlyAnotherHolderKeepsItOutAndALockFileThatCannotBeUsedIsLoggedAndPassed) {
  using testing_support::LockFault;
  const std::filesystem::path locks = folder_ / "locks";
  std::filesystem::create_directory(locks);
  platform::OverrideInstanceLockFolder(locks);
  const std::string launcherFile = platform::InstanceLockFile(kLauncherInstanceMutex).string();
  const std::string clientFile = platform::InstanceLockFile(kClientInstanceMutex).string();
  struct Row {
    const char* lock;
    LockFault fault;
    int exit;
    std::vector<std::string> messages;
    int sleeps;
    std::vector<std::string> logged;
  };
  const std::string prefix = "StartTests: lock file ";
  const Row rows[] = {
      {kLauncherInstanceMutex, LockFault::FolderInPlace, 0, {}, 0,
       {prefix + launcherFile + ": open: Is a directory"}},
      {kLauncherInstanceMutex, LockFault::NoPermission, 0, {}, 0,
       {prefix + launcherFile + ": open: Permission denied"}},
      // The client's lock file lies in the same folder.
      {kLauncherInstanceMutex, LockFault::ReadOnlyFolder, 0, {}, 0,
       {prefix + launcherFile + ": open: Read-only file system", prefix + clientFile + ": open: Read-only file system"}},
      // So does the client's, and flock fails for both.
      {kLauncherInstanceMutex, LockFault::NoLocks, 0, {}, 0,
       {prefix + launcherFile + ": flock: No locks available", prefix + clientFile + ": flock: No locks available"}},
      {kLauncherInstanceMutex, LockFault::HeldElsewhere, -1, {"客户端启动程序程序已经在运行"}, 0, {}},
      {kClientInstanceMutex, LockFault::FolderInPlace, 0, {}, 0, {prefix + clientFile + ": open: Is a directory"}},
      {kClientInstanceMutex, LockFault::NoPermission, 0, {}, 0, {prefix + clientFile + ": open: Permission denied"}},
      {kClientInstanceMutex, LockFault::HeldElsewhere, -1, {"客户端已经在运行"}, 100, {}},
  };
  std::string unavailable;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.lock == kLauncherInstanceMutex ? "launcher's lock: " : "client's lock: ") +
                 Describe(row.fault));
    services_ = RecordingServices();
    std::filesystem::remove_all(locks);
    std::filesystem::create_directory(locks);
    testing_support::ArrangedLockFault fault(row.fault, platform::InstanceLockFile(row.lock));
    if (!fault.Unavailable().empty()) {
      unavailable = fault.Unavailable();
      continue;
    }
    ASSERT_EQ(fault.Error(), "");
    WaitingTime time;
    int exit = 1;
    testing_support::StderrCapture log;
    ASSERT_EQ(fault.Run([&] { exit = Run({}); }), "");
    EXPECT_EQ(log.Lines(), row.logged);
    EXPECT_EQ(exit, row.exit);
    EXPECT_EQ(services_.messages, row.messages);
    EXPECT_EQ(time.sleeps, row.sleeps);
    EXPECT_EQ(services_.started.size(), row.exit == 0 ? 1u : 0u);
    fault.Clear();
  }
  if (!unavailable.empty()) GTEST_SKIP() << "the read-only folder was not tried: " << unavailable;
}

TEST_F(LockTableTest, LauncherHoldsItsOwnLockOnlyWhileItRuns) {
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(platform::InstanceLock::IsHeld(kLauncherInstanceMutex));
  EXPECT_FALSE(platform::InstanceLock::IsHeld(kClientInstanceMutex));
}

}  // namespace
}  // namespace start_test
