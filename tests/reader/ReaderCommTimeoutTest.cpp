#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "ReaderCommFixture.h"

namespace reader_test {
namespace {

using Steady = std::chrono::steady_clock;

TEST_F(ReaderCommTest, HungExchangeTimesOutWithoutTouchingTheDevice) {
  auto reader = MakeReader(ShortTimeouts());
  ASSERT_TRUE(reader->Open(kPcscName));
  terminal->HangNext();
  const auto started = Steady::now();
  std::string reply = "kept";
  EXPECT_FALSE(reader->Transmit("00B0850280", reply));
  EXPECT_LT(Steady::now() - started, 15s);  // its time-out, not the device's
  EXPECT_EQ(reader->Status(), kStatusTimeout);
  EXPECT_EQ(reply, "kept");
  EXPECT_FALSE(reader->IsOpen());
  // The stack behind the handles is hung: the caller released nothing.
  EXPECT_EQ(backend->Calls().disconnects, 0);
  EXPECT_EQ(backend->Calls().contextReleases, 0);

  // When the device comes back, the abandoned worker releases what it held.
  terminal->ReleaseHangs();
  EXPECT_TRUE(WaitForDisconnects(1));
}

TEST_F(ReaderCommTest, LateWakeUpOfAnAbandonedWorkerDoesNotReachTheNewDevice) {
  ReaderConfig config = ShortTimeouts();
  config.shared = true;  // the hung connection does not lock the reader
  auto reader = MakeReader(config);
  ASSERT_TRUE(reader->Open(kPcscName));
  terminal->HangNext();
  std::string reply;
  ASSERT_FALSE(reader->Transmit("00B0850280", reply));
  ASSERT_EQ(reader->Status(), kStatusTimeout);

  ASSERT_TRUE(reader->Open(kPcscName));
  EXPECT_TRUE(reader->IsOpen());
  // The old worker wakes, answers and ends, all into its own block.
  terminal->ReleaseHangs();
  ASSERT_TRUE(WaitForDisconnects(1));

  ASSERT_TRUE(reader->Transmit("00A40000023F01", reply));
  EXPECT_EQ(reply, "9000");
  EXPECT_EQ(terminal->Commands(), (std::vector<std::string>{"00B0850280", "00A40000023F01"}));
  EXPECT_EQ(backend->Calls().disconnects, 1);
}

TEST_F(ReaderCommTest, HungConnectLeavesTheTerminalUnopened) {
  backend->HangConnects(1);
  auto reader = MakeReader(ShortTimeouts());
  const auto started = Steady::now();
  EXPECT_FALSE(reader->Open(kPcscName));
  EXPECT_LT(Steady::now() - started, 15s);  // its time-out, not the device's
  EXPECT_EQ(reader->Status(), kStatusTimeout);
  EXPECT_FALSE(reader->IsOpen());
  EXPECT_EQ(backend->Calls().contextReleases, 0);

  // The connect completes late; the abandoned worker gives the reader back.
  terminal->ReleaseHangs();
  ASSERT_TRUE(WaitForDisconnects(1));
  EXPECT_TRUE(reader->Open(kPcscName));
  EXPECT_EQ(reader->Status(), 0);
}

TEST_F(ReaderCommTest, SlowReplyWithinTheTimeOutIsTaken) {
  terminal->SetDelay(50ms);
  auto reader = MakeReader();
  ASSERT_TRUE(reader->Open(kPcscName));
  std::string reply;
  EXPECT_TRUE(reader->Transmit("00A40000023F01", reply));
  EXPECT_EQ(reply, "9000");
}

TEST_F(ReaderCommTest, ReplySlowerThanTheTimeOutIsAbandoned) {
  terminal->SetDelay(60s);  // cut short when the test ends
  auto reader = MakeReader(ShortTimeouts());
  ASSERT_TRUE(reader->Open(kPcscName));
  const auto started = Steady::now();
  std::string reply;
  EXPECT_FALSE(reader->Transmit("00A40000023F01", reply));
  EXPECT_LT(Steady::now() - started, 15s);  // its time-out, not the device's
  EXPECT_EQ(reader->Status(), kStatusTimeout);
}

TEST_F(ReaderCommTest, ThreadCreationGivesUpAfterItsBound) {
  int tries = 0;
  auto reader = MakeReader(HttpReaderConfig(), [&](std::function<void()>) {
    ++tries;
    return false;
  });
  EXPECT_FALSE(reader->Open(kPcscName));
  EXPECT_EQ(reader->Status(), kStatusTimeout);
  EXPECT_FALSE(reader->IsOpen());
  EXPECT_EQ(backend->Calls().connections, 0);
  const auto sleeps = time.Sleeps();
  EXPECT_EQ(TotalSleep(sleeps), 5000ms);
  EXPECT_EQ(tries, 51);
  for (auto sleep : sleeps) EXPECT_EQ(sleep, 100ms);
}

TEST_F(ReaderCommTest, ThreadCreationIsRetried) {
  int tries = 0;
  auto reader = MakeReader(HttpReaderConfig(), [&](std::function<void()> body) {
    if (++tries < 3) return false;
    std::thread(std::move(body)).detach();
    return true;
  });
  EXPECT_TRUE(reader->Open(kPcscName));
  EXPECT_EQ(time.Sleeps(), (std::vector<std::chrono::milliseconds>{100ms, 100ms}));
}

}  // namespace
}  // namespace reader_test
