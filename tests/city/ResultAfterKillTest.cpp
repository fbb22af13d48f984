// A process killed between the card write and the delivery of its result
// leaves the record on disk, and the next card query delivers it first.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "CityFixture.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using city_test::CityFixture;
using city_test::ReadyCard;
using frontend_sim::Fault;

class ResultAfterKillTest : public CityFixture {};

TEST_F(ResultAfterKillTest, KilledLoadLeavesTheResultAndTheNextQueryDeliversItFirst) {
  // The front-end never answers the child's result.
  sim_.Plan("1311", {"000000", Fault::Stall});
  const std::string program = CITY_LOAD_CHILD;
  const std::string folder = folder_.Path().string();
  const std::string port = std::to_string(sim_.Port());
  char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()),
                        const_cast<char*>(port.c_str()), nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);

  const bool reachedDelivery = sim_.WaitForRequests(2, 20s);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(reachedDelivery);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  sim_.ReleaseStalls();

  ASSERT_EQ(MessageNumbers(), (std::vector<std::string>{"1309", "1311"}));
  const std::string undelivered = sim_.Requests()[1].raw;
  ASSERT_TRUE(std::filesystem::exists(folder_ / "RESULT"));

  // This process takes over the folder and reads the next card.
  sim_.ClearRequests();
  CommCity& city = ReadyCard("青岛", true);
  city.m_OrderID.clear();
  city.QueryCard("4");
  EXPECT_EQ(MessageNumbers(), (std::vector<std::string>{"1311", "1301"}));
  const auto delivered = sim_.Requests()[0];
  EXPECT_EQ(delivered.raw, undelivered);
  ExpectFields(delivered, {{"strResult", "1"},
                           {"m_Tac", "5E6F7A8B"},
                           {"m_afterBlance", "00006000"},
                           {"m_OrderID", city_test::kOrderId},
                           {"m_Confirm1", sim_.Content().confirm1}});
  EXPECT_FALSE(std::filesystem::exists(folder_ / "RESULT"));
}

}  // namespace
