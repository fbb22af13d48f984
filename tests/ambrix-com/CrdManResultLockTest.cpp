// The card control's result file behind a lock file that cannot be used, as
// a page meets it: libAmbrix.so registered by the registration tool and
// loaded by ProgID through the page host, without a terminal (the trade ends
// before it would touch one). Only a lock that another process holds is
// waited for, as for a turn, and answered "850004"; any other failure is a
// result store that cannot be used: "850003" at once, its cause logged.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ControlModuleHost.h"
#include "support/LockFaults.h"
#include "support/TestAppFolder.h"

namespace {

using namespace std::chrono_literals;
using com_tests::ControlModuleHost;
using platform::com::S_OK;
using platform::com::Variant;
using testing_support::LockFault;

// The seven texts of a load of 4.00 yuan on a Chongqing card.
std::vector<Variant> ReloadArguments() {
  return {Variant("00000400"), Variant("20240301120000"), Variant("20240301000000000017"),
          Variant("41110100100000600000"), Variant("1"), Variant("1123"),
          Variant("0123456789abcdef0123456789ABCDEF")};
}

// The control's folder: the module beside its settings, the result file in
// "state" below it.
class ControlFolder {
 public:
  ControlFolder() {
    com_tests::AddSettings(folder_ / "operator.xml",
                           "<AmbrixResultFolder>" + State().string() + "</AmbrixResultFolder>");
  }
  std::filesystem::path Path() const { return folder_.Path(); }
  std::filesystem::path State() const { return folder_ / "state"; }
  std::filesystem::path LockFile() const { return State() / "ComResult.lock"; }

 private:
  testing_support::TestAppFolder folder_;
};

TEST(CrdManResultLock, OnlyAnotherHolderIsWaitedForAndEveryOtherFailureIsAnsweredAtOnceAndLogged) {
  struct Row {
    LockFault fault;
    const char* answer;
    const char* logged;  // "" for nothing
  };
  const Row rows[] = {
      {LockFault::FolderInPlace, "850003", "lock file $STATE/ComResult.lock: open: Is a directory"},
      {LockFault::NoPermission, "850003", "lock file $STATE/ComResult.lock: open: Permission denied"},
      // The folder refuses the probe file before the lock is tried.
      {LockFault::ReadOnlyFolder, "850003", "result folder $STATE: create: Read-only file system"},
      {LockFault::NoLocks, "850003", "lock file $STATE/ComResult.lock: flock: No locks available"},
      {LockFault::HeldElsewhere, "850004", ""},
  };
  std::string unavailable;
  for (const Row& row : rows) {
    SCOPED_TRACE(Describe(row.fault));
    ControlFolder folder;
    ControlModuleHost control(folder.Path());
    // The module's state and the resend thread's first pass, which makes
    // the lock file and finds nothing to send, before the fault.
    ASSERT_TRUE(control.Create());
    ASSERT_TRUE(com_tests::Eventually([&] { return std::filesystem::exists(folder.LockFile()); },
                                      "the resend thread's first pass"));

    testing_support::ArrangedLockFault fault(row.fault, folder.LockFile());
    if (!fault.Unavailable().empty()) {
      unavailable = fault.Unavailable();
      EXPECT_TRUE(control.CloseAndUnload());
      continue;
    }
    ASSERT_EQ(fault.Error(), "");
    // Another page on a thread that meets the fault.
    std::unique_ptr<pagehost::PageHost> page;
    com_tests::Outcome outcome;
    std::chrono::milliseconds took{};
    testing_support::StderrCapture log;
    ASSERT_EQ(fault.Run([&] {
      page = std::make_unique<pagehost::PageHost>(control.Registry().Files());
      if (page->Create("Ambrix.CrdMan") != S_OK) return;
      took = testing_support::Timed([&] {
        outcome.hr = page->Call("Reload", platform::com::DISPATCH_METHOD, ReloadArguments(), outcome.value);
      });
      page->Close();
    }), "");
    const std::vector<std::string> lines = log.Lines();
    fault.Clear();

    EXPECT_EQ(outcome.hr, S_OK) << page->Error();
    EXPECT_EQ(outcome.Shown(), row.answer);
    if (row.fault == LockFault::HeldElsewhere) {
      EXPECT_GE(took, 5s) << "waited for the terminal's time-out";
      EXPECT_EQ(lines, std::vector<std::string>{});
    } else {
      EXPECT_LT(took, 2500ms) << "answered at once";
      std::string line = "AmbrixComTests: " + std::string(row.logged);
      line.replace(line.find("$STATE"), 6, folder.State().string());
      EXPECT_EQ(lines, std::vector<std::string>{line});
    }
    EXPECT_FALSE(std::filesystem::exists(folder.State() / "ComResult"));

    control.Host().Close();
    EXPECT_TRUE(com_tests::Eventually([&] { return page->Close() == S_OK; }, "the other page's module unloadable"));
    EXPECT_TRUE(control.CloseAndUnload());
  }
  if (!unavailable.empty()) GTEST_SKIP() << "the read-only folder was not tried: " << unavailable;
}

// What was reported: a folder standing at the lock file's place made every
// load wait 5 s for a holder that was not there. The page host program, as a
// browser runs the control, now gets 850003 at once, and its error output
// tells why.
TEST(CrdManResultLock, PageHostProgramGetsTheUnusableStoreAnsweredAtOnceWithItsCause) {
  ControlFolder folder;
  ControlModuleHost control(folder.Path());
  ASSERT_EQ(control.Registry().RegSvr({"-s", control.Module().string()}).exitCode, 0);
  std::filesystem::create_directories(folder.LockFile());

  testing_support::ChildResult run;
  const auto took = testing_support::Timed([&] {
    run = control.Registry().Host(
        "create Ambrix.CrdMan\n"
        "call Reload \"00000400\" \"20240301120000\" \"20240301000000000017\" \"41110100100000600000\" \"1\" "
        "\"1123\" \"0123456789abcdef0123456789ABCDEF\"\n"
        "expect \"850003\"\n"
        "call Debit \"00000400\" \"20240301120000\" \"20240301000000000018\" \"41110100100000600000\" \"1\" "
        "\"1123\" \"0123456789abcdef0123456789ABCDEF\"\n"
        "expect \"850003\"\n");
  });
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_LT(took, 5s);
  // One line for each trade; the resend thread, which also tries the lock
  // when the control loads, may add its own.
  const std::string line = "PageHost: lock file " + folder.LockFile().string() + ": open: Is a directory";
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = run.err.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(run.err.substr(at, end - at));
  EXPECT_GE(lines.size(), 2u) << run.err;
  EXPECT_LE(lines.size(), 3u) << run.err;
  for (const std::string& logged : lines) EXPECT_EQ(logged, line);
}

}  // namespace
