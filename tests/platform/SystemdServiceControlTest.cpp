/*
 * Runs the service control against a small shell script in place of systemctl and checks both
 * directions: the arguments it passes and what it makes of the output and exit status. The script
 * writes its arguments to a file in the fixture's temporary folder, so a missing file means that
 * it was not run. Some tests also hand in probes, which answer in place of the system whether the
 * manager runs or the service responds.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/service/SystemdServiceControl.h"
#include "support/TestAppFolder.h"

namespace {

using namespace std::chrono_literals;
using platform::service::ServiceState;
using platform::service::SystemdServiceControl;

// A stand-in for systemctl: records its arguments one per line and answers
// with the given output and exit status.
class SystemdServiceControlTest : public ::testing::Test {
 protected:
  // Writes the script and returns its path. Each call replaces the same file, so an earlier
  // control object runs the newest script: use it before calling Stub again. The output stands
  // between single quotes and must contain none; extra is shell code run after the arguments are
  // recorded and before the output.
  std::string Stub(const std::string& output, int status, const std::string& extra = "") {
    const auto script = folder / "systemctl";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "printf '%s\\n' \"$@\" > '" << (folder / "args").string() << "'\n"
                          << extra << "printf '%s\\n' '" << output << "'\n"
                          << "exit " << status << "\n";
    ::chmod(script.c_str(), 0700);
    return script.string();
  }

  // Gives the arguments of the latest run only, as each run overwrites the file. It is empty if
  // the script has not run.
  std::string Arguments() const {
    std::ifstream in(folder / "args");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  testing_support::TestAppFolder folder{false};
};

TEST_F(SystemdServiceControlTest, QueryMapsTheUnitsActiveState) {
  struct Case {
    const char* active;
    ServiceState state;
  };
  // A reloading unit still counts as running and a failed one as stopped; a word outside the known
  // ones becomes Other and is no error.
  const Case cases[] = {{"active", ServiceState::Running},       {"reloading", ServiceState::Running},
                        {"activating", ServiceState::StartPending}, {"deactivating", ServiceState::StopPending},
                        {"inactive", ServiceState::Stopped},      {"failed", ServiceState::Stopped},
                        {"maintenance", ServiceState::Other}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.active);
    SystemdServiceControl control("pcscd.service", Stub(c.active, 0));
    ServiceState state = ServiceState::Other;
    ASSERT_EQ(control.Query(state), 0);
    EXPECT_EQ(state, c.state);
  }
  EXPECT_EQ(Arguments(), "show\n--property=ActiveState\n--value\npcscd.service\n");
}

TEST_F(SystemdServiceControlTest, StartAndStopDoNotWaitForTheUnit) {
  SystemdServiceControl control("pcscd.service", Stub("", 0));
  EXPECT_TRUE(control.Start());
  // With --no-block systemctl queues the job and returns, so a true result means that the request
  // was accepted, not that the unit has changed state.
  EXPECT_EQ(Arguments(), "--no-block\nstart\npcscd.service\n");
  EXPECT_TRUE(control.Stop());
  EXPECT_EQ(Arguments(), "--no-block\nstop\npcscd.service\n");
}

TEST_F(SystemdServiceControlTest, FailuresOfSystemctlAreReported) {
  SystemdServiceControl failing("pcscd.service", Stub("System has not been booted with systemd", 1));
  ServiceState state = ServiceState::Other;
  EXPECT_NE(failing.Query(state), 0);
  EXPECT_FALSE(failing.Start());
  EXPECT_FALSE(failing.Open());
  // A program that does not exist has to end as an ordinary failure, just like one that exits with
  // a status other than 0.
  SystemdServiceControl missing("pcscd.service", (folder / "no-such-program").string());
  EXPECT_NE(missing.Query(state), 0);
  EXPECT_FALSE(missing.Open());
  // The exit status is 0 here, so Open has to judge by the printed word: "not-found" fails and
  // "loaded" passes.
  SystemdServiceControl notFound("pcscd.service", Stub("not-found", 0));
  EXPECT_FALSE(notFound.Open());
  SystemdServiceControl loaded("pcscd.service", Stub("loaded", 0));
  EXPECT_TRUE(loaded.Open());
}

TEST_F(SystemdServiceControlTest, WithoutSystemdTheManagerIsNotAsked) {
  struct Case {
    bool managerRuns;
    bool opened;
    bool asked;
  };
  for (const Case c : {Case{false, false, false}, Case{true, true, true}}) {
    // Clears the record of the previous row, so that the file's presence tells about this row
    // alone.
    std::filesystem::remove(folder / "args");
    SystemdServiceControl::Probes probes;
    probes.managerRuns = [&c] { return c.managerRuns; };
    SystemdServiceControl control("pcscd.service", Stub("loaded", 0), 10000ms, probes);
    EXPECT_EQ(control.Open(), c.opened) << c.managerRuns;
    EXPECT_EQ(std::filesystem::exists(folder / "args"), c.asked) << c.managerRuns;
  }
}

TEST_F(SystemdServiceControlTest, AnswersComeFromTheServiceNotFromSystemctl) {
  // The unit is reported active, yet without a probe that says so the service does not count as
  // answering.
  SystemdServiceControl silent("pcscd.service", Stub("active", 0));
  EXPECT_FALSE(silent.Answers());
  SystemdServiceControl::Probes probes;
  probes.answers = [] { return true; };
  SystemdServiceControl answering("pcscd.service", Stub("active", 0), 10000ms, probes);
  EXPECT_TRUE(answering.Answers());
  EXPECT_FALSE(std::filesystem::exists(folder / "args"));
}

TEST_F(SystemdServiceControlTest, UnitNameIsOneArgumentNeverAShellLine) {
  // A shell given this name would run the touch and create "owned". Passed as one argument, it
  // comes back whole on a single line.
  const std::string unit = "pcscd.service; touch '" + (folder / "owned").string() + "'";
  SystemdServiceControl control(unit, Stub("", 0));
  EXPECT_TRUE(control.Start());
  EXPECT_EQ(Arguments(), "--no-block\nstart\n" + unit + "\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "owned"));
}

TEST_F(SystemdServiceControlTest, HangingSystemctlIsStoppedAtTheLimit) {
  // exec puts sleep in the place of the shell, so stopping the started process stops the sleep as
  // well. The limit is 200 ms; the five seconds below leave room for a slow machine but stay far
  // from the script's 30.
  SystemdServiceControl control("pcscd.service", Stub("active", 0, "exec sleep 30\n"), 200ms);
  const auto started = std::chrono::steady_clock::now();
  ServiceState state = ServiceState::Other;
  EXPECT_NE(control.Query(state), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

}  // namespace
