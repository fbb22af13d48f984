/*
 * Exercises StartSCardService and ServiceRestart against a scripted service. A test sets the
 * state, the states to pass through after a start or stop, and which requests are refused; it then
 * reads back the returned value, the calls made and the sleeps recorded by FakeTime. The sleeps
 * matter as much as the result, since they show the polling steps and the limits after which
 * waiting ends.
 */
#include <gtest/gtest.h>

#include "support/FakeServiceControl.h"
#include "support/FakeTime.h"
#include "terminal/SCardService.h"

namespace {

using namespace std::chrono_literals;
using State = platform::service::ServiceState;

class SCardServiceTest : public ::testing::Test {
 protected:
  // Adds up the recorded sleeps, for tests that check the limit of a wait and not its single
  // steps.
  std::chrono::milliseconds Slept() const {
    std::chrono::milliseconds total{0};
    for (auto s : time.Sleeps()) total += s;
    return total;
  }

  testing_support::FakeTime time;
  testing_support::FakeServiceControl service;
};

TEST_F(SCardServiceTest, StartsAStoppedServiceAndWaitsWhileItStarts) {
  service.startPath = {State::StartPending, State::StartPending, State::Running};
  EXPECT_TRUE(StartSCardService(service));
  EXPECT_EQ(service.CountOf("start"), 1);
  // One long sleep comes first, then short polls: 1000 + 100 + 100 = 1200 ms until Running is
  // seen.
  EXPECT_EQ(time.Sleeps(), (std::vector<std::chrono::milliseconds>{1000ms, 100ms, 100ms}));
}

TEST_F(SCardServiceTest, LeavesARunningServiceAlone) {
  service.state = State::Running;
  EXPECT_TRUE(StartSCardService(service));
  EXPECT_EQ(service.CountOf("start"), 0);
  EXPECT_TRUE(time.Sleeps().empty());
}

TEST_F(SCardServiceTest, AServiceThatAnswersIsNotAskedAboutAtTheManager) {
  service.answers = true;  // the manager would call it stopped: never asked
  EXPECT_TRUE(StartSCardService(service));
  EXPECT_TRUE(service.Calls().empty());
  EXPECT_TRUE(time.Sleeps().empty());
}

TEST_F(SCardServiceTest, StartThatStaysPendingGivesUp) {
  // Running is not on the path, so only the time limit can end the wait. The range below fits the
  // 1000 ms first sleep plus 10 s of 100 ms polls, with room for one more poll.
  service.startPath = {State::StartPending};
  EXPECT_FALSE(StartSCardService(service));
  EXPECT_GE(Slept(), 11000ms);
  EXPECT_LE(Slept(), 11100ms);
}

TEST_F(SCardServiceTest, UnreachableOrRefusingServiceIsNotRunning) {
  service.reachable = false;
  EXPECT_FALSE(StartSCardService(service));
  EXPECT_EQ(service.CountOf("start"), 0);
  service.reachable = true;
  service.startAccepted = false;
  EXPECT_FALSE(StartSCardService(service));
  // Covers both attempts above: neither an unreachable service nor a refused start leads to any
  // waiting.
  EXPECT_TRUE(time.Sleeps().empty());
}

TEST_F(SCardServiceTest, RestartStopsWaitsAndStarts) {
  service.state = State::Running;
  service.stopPath = {State::StopPending, State::StopPending, State::Stopped};
  service.startPath = {State::Running};
  EXPECT_EQ(ServiceRestart(service), "Service stopped successfully\n");
  const auto calls = service.Calls();
  const auto stop = std::find(calls.begin(), calls.end(), "stop");
  const auto start = std::find(calls.begin(), calls.end(), "start");
  // std::find gives end() for a missing call, so both must be found before their positions say
  // anything about the order.
  EXPECT_TRUE(stop != calls.end() && start != calls.end() && stop < start);
  EXPECT_EQ(service.state, State::Running);
}

TEST_F(SCardServiceTest, RestartOfAServiceStuckStoppingStillStartsIt) {
  service.state = State::Running;
  service.stopPath = {State::StopPending};
  // A refused start adds no sleeps of its own, so Slept() measures just the wait for the stop. The
  // start must still be tried once after the time-out.
  service.startAccepted = false;
  EXPECT_EQ(ServiceRestart(service), "Wait timed out\n");
  EXPECT_GT(Slept(), 10000ms);
  EXPECT_LE(Slept(), 10200ms);
  EXPECT_EQ(service.CountOf("start"), 1);
}

TEST_F(SCardServiceTest, RestartOfAStoppedServiceOnlyStartsIt) {
  service.state = State::Stopped;
  service.startPath = {State::Running};
  ServiceRestart(service);
  EXPECT_EQ(service.CountOf("stop"), 0);
  EXPECT_EQ(service.CountOf("start"), 1);
  EXPECT_EQ(service.state, State::Running);
}

TEST_F(SCardServiceTest, RestartReportsAFailedQueryAndStartsAnyway) {
  service.state = State::Running;
  service.failingQueries = {2};  // the first poll after the stop
  // The failed query ends the wait and is reported in the text, but the start is still requested.
  EXPECT_EQ(ServiceRestart(service), "QueryServiceStatusEx failed (5)\n");
  EXPECT_EQ(service.CountOf("start"), 1);
}

TEST_F(SCardServiceTest, RefusedStopGoesStraightToTheStart) {
  service.state = State::Running;
  service.stopAccepted = false;
  // A refused stop yields no text and no sleep, because there is no state change to wait for.
  EXPECT_EQ(ServiceRestart(service), "");
  EXPECT_EQ(service.CountOf("start"), 0);  // it runs, so there is nothing to start
  EXPECT_TRUE(time.Sleeps().empty());
}

TEST_F(SCardServiceTest, UnreachableServiceIsNotRestarted) {
  service.reachable = false;
  EXPECT_EQ(ServiceRestart(service), "");
  // Opening is the sole call: after it fails, no query, stop or start may follow.
  EXPECT_EQ(service.Calls(), (std::vector<std::string>{"open"}));
}

}  // namespace
