// The namespaces a private pcscd or CUPS scheduler is started in: what the
// program sees, who it is for files outside, how a failed step is reported
// (a kernel refusal only where the kernel refused) and that it dies with the
// thread that started it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/namespaces/NamespacedChild.h"
#include "support/TestAppFolder.h"

namespace {

namespace fs = std::filesystem;
using sim::NamespacedChild;
using sim::NamespacePlan;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The child's exit status once it ended; -1 when it did not end normally.
int ExitStatus(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A private /run as pcscd gets it: without root in a user namespace too.
NamespacePlan PrivateRun(const std::string& folder, const fs::path& source) {
  NamespacePlan plan;
  plan.user = ::geteuid() != 0;
  plan.privateRun = true;
  plan.runFolder = folder;
  plan.runSource = source.string();
  return plan;
}

class NamespacedChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = NamespacedChild::Refusal(PrivateRun({}, {})); !why.empty()) GTEST_SKIP() << why;
    fs::create_directories(folder_ / "bound");
  }

  // Runs `script` with /bin/sh in `plan`; its exit status.
  int RunShell(const NamespacePlan& plan, const std::string& script, std::string& failure, bool& refused) {
    NamespacedChild child;
    std::string error;
    EXPECT_TRUE(child.Start(plan, {"/bin/sh", "-c", script}, (folder_ / "output").string(), error)) << error;
    const int status = ExitStatus(child.Pid());
    failure = child.SetupFailure(refused);
    return status;
  }

  testing_support::TestAppFolder folder_{false};
};

TEST_F(NamespacedChildTest, ProgramSeesAnEmptyRunHoldingOnlyOurFolderAndTheMachinesRunStaysAsItWas) {
  const std::string name = "tarvo-probe-" + std::to_string(::getpid());
  ASSERT_FALSE(fs::exists("/run/" + name));
  std::string failure;
  bool refused = true;
  const int status = RunShell(PrivateRun(name, folder_ / "bound"),
                              "ls -A /run > /run/" + name + "/listing && touch /run/" + name + "/made", failure,
                              refused);
  ASSERT_EQ(status, 0) << failure << ReadFile(folder_ / "output");
  EXPECT_EQ(failure, "");
  EXPECT_FALSE(refused);
  EXPECT_EQ(ReadFile(folder_ / "bound" / "listing"), name + "\n");
  EXPECT_TRUE(fs::exists(folder_ / "bound" / "made"));
  EXPECT_FALSE(fs::exists("/run/" + name));
}

TEST_F(NamespacedChildTest, InsideAnOrdinaryIdTheProgramIsStillTheCallerForFilesOutside) {
  NamespacePlan plan;
  plan.user = true;
  plan.insideId = 4242;
  std::string failure;
  bool refused = true;
  const fs::path made = folder_ / "bound" / "made";
  ASSERT_EQ(RunShell(plan, "id -u > " + made.string(), failure, refused), 0) << failure;
  EXPECT_EQ(ReadFile(made), "4242\n");
  struct stat info {};
  ASSERT_EQ(::stat(made.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::geteuid());
}

// A step that fails for another reason than the kernel's refusal is named
// and never taken for a refusal: the suites skip only on the word "namespace".
TEST_F(NamespacedChildTest, FailedStepIsNamedAndNotTakenForARefusal) {
  const fs::path missing = folder_ / "missing";
  struct Case {
    const char* what;
    NamespacePlan plan;
    std::vector<std::string> argv;
    std::string log;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"bound folder missing", PrivateRun("tarvo-probe", missing), {"/bin/true"}, "",
       "bind " + missing.string() + " onto /run/tarvo-probe: No such file or directory"},
      {"program missing", PrivateRun({}, {}), {missing.string()}, "",
       "exec " + missing.string() + ": No such file or directory"},
      {"output in a missing folder", PrivateRun({}, {}), {"/bin/true"}, (missing / "log").string(),
       "open " + (missing / "log").string() + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NamespacedChild child;
    std::string error;
    ASSERT_TRUE(child.Start(c.plan, c.argv, c.log, error)) << error;
    EXPECT_NE(ExitStatus(child.Pid()), 0);
    bool refused = true;
    const std::string failure = child.SetupFailure(refused);
    EXPECT_EQ(failure, c.expected);
    EXPECT_FALSE(refused);
    EXPECT_EQ(failure.find("namespace"), std::string::npos);
  }
}

TEST_F(NamespacedChildTest, ProgramDiesWithTheThreadThatStartedIt) {
  NamespacedChild child;
  const fs::path running = folder_ / "bound" / "running";
  std::thread starter([&] {
    std::string error;
    ASSERT_TRUE(child.Start(PrivateRun({}, {}), {"/bin/sh", "-c", "touch " + running.string() + " && exec sleep 60"},
                            {}, error))
        << error;
    // The thread ends only once the program runs.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(running) && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  starter.join();
  ASSERT_GT(child.Pid(), 0);
  ASSERT_TRUE(fs::exists(running)) << "the program did not start";
  int status = 0;
  while (::waitpid(child.Pid(), &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFSIGNALED(status)) << "the program ran on after its starter ended: status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

}  // namespace
