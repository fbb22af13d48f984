// The library's load and unload as the client's process sees them: the
// state is there from the first export, SetType starts the two record
// threads, and the unload ends them at once, whatever they are doing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "E2eFixture.h"
#include "RecordFiles.h"
#include "platform/net/TcpListener.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A stand-in for a stored record: a frame the front-end can cut (its length
// field is a number) but whose contents it refuses, which still counts as
// delivered.
std::string StoredRecord(const std::string& messageNo, const std::string& tag) {
  const std::string body = tag + "-BODY";
  char length[8];
  std::snprintf(length, sizeof length, "%04zu", body.size());
  return messageNo + std::string(17, '0') + length + body;
}

class LibraryLifecycle : public LibraryFixture {
 protected:
  LibraryLifecycle() { startLater_ = true; }
};

TEST_F(LibraryLifecycle, FirstExportFindsTheStateBuilt) {
  StartLibrary();
  // Before any city is chosen the current object is a plain one.
  const LibraryReply url = Call("Jump2Bank");
  ASSERT_EQ(url.Outcome(), "returned");
  EXPECT_NE(url.Value().find("&cityid=-&"), std::string::npos) << url.Value();
  EXPECT_EQ(Call("GetResult").Value(), "0");
}

TEST_F(LibraryLifecycle, SetTypeDeliversThePendingResultAndTheDiagnosticRecords) {
  const std::string result = StoredRecord("1311", "RESULT");
  const std::string report = StoredRecord("1315", "LOG");
  WriteRecordFile(world_->folder / "RESULT", result, world_->settings);
  WriteRecordFile(world_->folder / "log" / "202402291015000001.log", report, world_->settings);
  StartLibrary();

  ASSERT_EQ(Call("SetType", {"7"}).Outcome(), "returned");
  ASSERT_TRUE(world_->frontEnd.WaitForRequests(2, 20s));
  std::vector<std::string> received;
  for (const auto& request : world_->frontEnd.Requests()) received.push_back(request.raw);
  std::sort(received.begin(), received.end());  // the two threads race for the connection
  EXPECT_EQ(received, (std::vector<std::string>{result, report}));

  // Each record file goes once its answer has come.
  const auto deadline = Clock::now() + 10s;
  while ((std::filesystem::exists(world_->folder / "RESULT") ||
          !std::filesystem::is_empty(world_->folder / "log")) &&
         Clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(std::filesystem::exists(world_->folder / "RESULT"));
  EXPECT_TRUE(std::filesystem::is_empty(world_->folder / "log"));
}

TEST_F(LibraryLifecycle, UnloadEndsTheRecordThreadsAtOnce) {
  // A front-end that takes the record and never answers: the resend thread
  // sits in its 20-second reply wait, the upload thread in its 30-second
  // pause.
  platform::net::TcpListener silent;
  ASSERT_TRUE(silent.Listen(0));
  world_->UseFrontEndPort(silent.Port());
  const std::string result = StoredRecord("1311", "RESULT");
  WriteRecordFile(world_->folder / "RESULT", result, world_->settings);
  StartLibrary();
  ASSERT_EQ(Call("SetType", {"0"}).Outcome(), "returned");

  platform::net::TcpSocket connection;
  const auto deadline = Clock::now() + 20s;
  while (silent.Accept(connection, 20ms) != platform::net::IoResult::Done && Clock::now() < deadline) {
  }
  std::string received;
  while (received.size() < result.size() && Clock::now() < deadline) {
    if (connection.ReceiveSome(received, result.size() - received.size()) == platform::net::IoResult::WouldBlock)
      connection.WaitReadable(20ms);
  }
  ASSERT_EQ(received, result);

  const auto start = Clock::now();
  EXPECT_TRUE(ExpectCleanExit());
  EXPECT_LT(Clock::now() - start, 5s);
  // Not delivered: the record stays for the next start.
  EXPECT_EQ(ReadRecordFile(world_->folder / "RESULT", world_->settings), result);
}

}  // namespace
}  // namespace e2e
