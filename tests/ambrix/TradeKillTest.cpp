// A process killed at any step of a trade leaves the result record as it
// stood then, and the next start of the control delivers exactly that
// record (or nothing, when the trade had not stored one yet). Another
// process sharing the result file leaves the record of a trade in progress
// alone, and takes it over once its owner has died.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ControlTradeFixture.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using cardserver_sim::Fault;
using cardserver_sim::MessageKind;

constexpr std::size_t kFlagAt = 98;  // of the result flag in the framed record

class TradeKillTest : public ambrix_test::ControlTradeFixture {
 protected:
  pid_t Spawn(const std::vector<std::string>& arguments) {
    std::vector<std::string> texts = {AMBRIX_TRADE_CHILD, (folder / "operator.xml").string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    EXPECT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return child;
  }

  // Waits (real time, at most 60 s) for the child's end; kills it when it
  // runs longer. True when it died of SIGKILL.
  static bool EndedBySigkill(pid_t child) {
    const auto limit = std::chrono::steady_clock::now() + 60s;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > limit) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return false;
      }
      std::this_thread::sleep_for(5ms);
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // Waits (real time, at most 30 s) until `done` holds.
  static bool Eventually(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // Waits (real time, at most 60 s) for the child's end: true when it
  // exited with status 0.
  static bool ExitedNormally(pid_t child) {
    int status = 0;
    if (!Eventually([&] { return ::waitpid(child, &status, WNOHANG) != 0; })) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::vector<std::string> ResultFlags() const {
    std::vector<std::string> flags;
    for (const auto& request : server->Requests())
      if (request.kind == MessageKind::LoadResult) flags.push_back(request.Field("resultFlag"));
    return flags;
  }

  // The result flag of the record on disk; "" when there is none.
  std::string StoredFlag() {
    const std::string stored = Stored();
    return stored.empty() ? std::string() : stored.substr(kFlagAt, 1);
  }

  // The record on disk, deciphered.
  std::string Stored() {
    ambrix::ResultStore store;
    store.SetRoot((folder / "state").string() + "/");
    return store.Read();
  }
};

TEST_F(TradeKillTest, NextStartDeliversTheRecordTheKilledTradeLeft) {
  struct Row {
    const char* step;
    std::vector<std::string> child;  // kind, city, command prefix, count, when
    std::size_t stallAt;            // 0: the child kills itself; else the request it is killed in
    const char* flag;               // of the record left; "" none
  };
  const Row rows[] = {
      {"CPU: before the initialise step", {"cpu", "1574", "805000", "1", "before"}, 0, ""},
      {"CPU: before the credit", {"cpu", "1574", "805200", "1", "before"}, 0, "1"},
      {"CPU: right after the credit", {"cpu", "1574", "805200", "1", "after"}, 0, "1"},
      {"CPU: reading the balance after", {"cpu", "1574", "805C", "2", "before"}, 0, "1"},
      {"CPU: delivering the final record", {"cpu", "1574", "", "0", "never"}, 4, "0"},
      {"M1: before the block write", {"m1", "1123", "BCD10484", "1", "before"}, 0, "1"},
      {"M1: right after the block write", {"m1", "1123", "BCD10484", "1", "after"}, 0, "1"},
      {"M1: delivering the final record", {"m1", "1123", "", "0", "never"}, 3, "0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    server->ClearRequests();
    if (row.stallAt != 0) server->Plan(MessageKind::LoadResult, {cardserver_sim::kOk, Fault::Stall});
    const pid_t child = Spawn(row.child);
    if (row.stallAt != 0) {
      EXPECT_TRUE(server->WaitForRequests(row.stallAt, 60s));
      ::kill(child, SIGKILL);
    }
    ASSERT_TRUE(EndedBySigkill(child));
    server->ReleaseStalls();

    const std::string stored = Stored();
    ASSERT_EQ(StoredFlag(), row.flag);
    server->ClearRequests();
    const std::size_t checks = server->PurseChecks().size();
    {
      ambrix::CityManager next;  // the control loads again
      ASSERT_TRUE(next.WaitForResendThread(30s));
    }
    const auto delivered = server->Requests();
    if (stored.empty()) {
      EXPECT_TRUE(delivered.empty());
      continue;
    }
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].raw, stored);
    EXPECT_TRUE(delivered[0].Ok()) << ::testing::PrintToString(delivered[0].problems);
    EXPECT_FALSE(std::filesystem::exists(ResultFile()));
    // The card server checks it against what the card did.
    const auto verdicts = server->PurseChecks();
    ASSERT_EQ(verdicts.size(), checks + 1);
    EXPECT_TRUE(verdicts.back().ok) << verdicts.back().detail;
  }
}

// A child process trades and is held at a step after it stored its
// provisional record; this process's control meanwhile finds the record
// owned: its resend pass leaves it alone and a trade of its own is refused.
// Then the child finishes (and delivers its own final record), or dies, and
// the kernel lets its lock go: the record left is delivered from here.
TEST_F(TradeKillTest, AnotherProcessLeavesTheRecordOfATradeInProgressAlone) {
  MakeTerminal();
  struct Row {
    const char* step;
    std::vector<std::string> child;  // kind, city, no kill
    MessageKind heldAt;
    std::size_t requestsThen;  // the held one included
    bool dies;
    std::vector<std::string> delivered;  // result flags the card server gets
  };
  const Row rows[] = {
      {"CPU, held at the credit", {"cpu", "1574", "", "0", "never"}, MessageKind::LoadCredit, 3, false, {"0"}},
      {"M1, held at the write-back", {"m1", "1123", "", "0", "never"}, MessageKind::M1WriteBack, 2, false, {"0"}},
      {"CPU, dies at the credit", {"cpu", "1574", "", "0", "never"}, MessageKind::LoadCredit, 3, true, {"1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    server->ClearRequests();
    server->Plan(row.heldAt, {cardserver_sim::kOk, Fault::Hold});
    const pid_t child = Spawn(row.child);
    ASSERT_TRUE(server->WaitForRequests(row.requestsThen, 60s));
    ASSERT_EQ(StoredFlag(), "1");

    ambrix::CityManager here;  // its resend thread makes a pass at once
    ASSERT_TRUE(Eventually([&] { return here.ResendPasses() >= 1; }));
    EXPECT_EQ(here.Reload(ambrix_test::PageArguments("1574", "00000500")), 850004);
    EXPECT_EQ(Sent(), std::vector<std::string>{});
    EXPECT_EQ(server->Requests().size(), row.requestsThen);
    ASSERT_EQ(StoredFlag(), "1");

    if (row.dies) {
      ::kill(child, SIGKILL);
      EXPECT_TRUE(EndedBySigkill(child));
      server->ReleaseStalls();
    } else {
      server->ReleaseStalls();
      EXPECT_TRUE(ExitedNormally(child));
    }
    // A pass now finds the record the child left, or none.
    here.StartResendThread();
    ASSERT_TRUE(here.WaitForResendThread(30s));
    EXPECT_EQ(ResultFlags(), row.delivered);
    EXPECT_FALSE(std::filesystem::exists(ResultFile()));
    ExpectRequestsOk();
    for (const auto& check : server->PurseChecks()) EXPECT_TRUE(check.ok) << check.detail;
  }
}

}  // namespace
