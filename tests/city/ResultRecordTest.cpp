// The result record on disk: saved whole, delivered before anything else,
// kept until delivered, never lost to a failed save or a concurrent resend.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "CityFixture.h"
#include "city/FrontEndRequests.h"
#include "city/RecordThreads.h"
#include "city/ResultRecord.h"
#include "platform/fs/AppFolder.h"

namespace {

using namespace std::chrono_literals;
using city_test::CityFixture;
using city_test::ReadyCard;
using frontend_sim::Fault;

class ResultRecordTest : public CityFixture {
 protected:
  std::filesystem::path ResultFile() const { return folder_ / "RESULT"; }

  // A real 1311 of the current card with the given outcome.
  std::string SaveRecord(bool written) {
    // g_CurrentCity must already point to a city, so the tests call ReadyCard before this helper.
    CommCity& city = *g_CurrentCity;
    city.m_bWritten = written ? 1 : 0;
    city.m_Tac = written ? "1A2B3C4D" : "";
    // ConfirmResult builds and stores the record, and LoadResultFile gives back its plain text, so
    // the result can be compared with the raw request the front-end receives.
    city.ConfirmResult();
    return LoadResultFile();
  }
};

TEST_F(ResultRecordTest, NothingPendingGivesTrueAndClosesTheConnection) {
  ReadyCard("青岛", true);
  std::string head, rest;
  // A successful exchange leaves the connection open, so the close checked below is the work of
  // SendPendingResult.
  ASSERT_EQ(SocketExchange(BuildCardQuery(*g_CurrentCity, CurrentFrontEndContext()), head, rest, false), 0);
  ASSERT_TRUE(g_SocketComm.m_socket.IsOpen());
  EXPECT_TRUE(SendPendingResult(false));
  EXPECT_FALSE(g_SocketComm.m_socket.IsOpen());
  EXPECT_EQ(MessageNumbers(), std::vector<std::string>{"1301"});
}

TEST_F(ResultRecordTest, AnyAnswerDeliversTheRecordAndDeletesIt) {
  ReadyCard("青岛", true);
  const std::string record = SaveRecord(true);
  // The answer is a bare head with the result code 100012 instead of 000000. It still shows that
  // the front-end got the record, so the file goes.
  sim_.Plan("1311", {"100012", Fault::HeadOnly});
  EXPECT_TRUE(SendPendingResult(true));
  EXPECT_FALSE(std::filesystem::exists(ResultFile()));
  ASSERT_EQ(sim_.Requests().size(), 1u);
  EXPECT_EQ(sim_.Requests()[0].raw, record);
  EXPECT_FALSE(g_SocketComm.m_socket.IsOpen());
}

TEST_F(ResultRecordTest, FailedDeliveryKeepsTheRecord) {
  ReadyCard("青岛", true);
  const std::string record = SaveRecord(true);
  // The planned fault is used up by the first delivery. The second call meets a normal reply and
  // removes the record that the first one had to keep.
  sim_.Plan("1311", {"000000", Fault::CutAndClose});
  EXPECT_FALSE(SendPendingResult(true));
  EXPECT_EQ(LoadResultFile(), record);
  EXPECT_FALSE(g_SocketComm.m_socket.IsOpen());
  EXPECT_TRUE(SendPendingResult(true));
  EXPECT_FALSE(std::filesystem::exists(ResultFile()));
}

TEST_F(ResultRecordTest, RecordIsStoredEncipheredPrivateAndWhole) {
  ReadyCard("青岛", true);
  const std::string record = SaveRecord(true);
  std::string bytes;
  ASSERT_TRUE(platform::ReadWholeFile(ResultFile(), bytes));
  EXPECT_EQ(bytes.size() % 16, 0u);
  EXPECT_EQ(bytes.find("131101"), std::string::npos);
  EXPECT_EQ(DecryptRecord(bytes), record);
  struct stat info {};
  ASSERT_EQ(::stat(ResultFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted for the comparison;
  // upper-case RESULT comes before operator.xml.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"RESULT", "operator.xml"}));
}

TEST_F(ResultRecordTest, RecordThatCannotBeDecipheredCountsAsAbsentAndStays) {
  // The first two inputs are 12 and 31 bytes long, neither a multiple of 16, and the last is an
  // empty file. SendPendingResult returns true for them, as it does when nothing is pending.
  for (const std::string& bytes : {std::string("not a cipher"), std::string(31, 'x'), std::string()}) {
    std::ofstream(ResultFile(), std::ios::binary) << bytes;
    EXPECT_TRUE(LoadResultFile().empty());
    EXPECT_TRUE(SendPendingResult(false));
    EXPECT_TRUE(std::filesystem::exists(ResultFile()));
  }
  EXPECT_TRUE(sim_.Requests().empty());
}

TEST_F(ResultRecordTest, SaveThatFailsKeepsTheRecordForDeliveryAndWritesItLater) {
  ReadyCard("青岛", true);
  // A folder in the way makes every save fail.
  std::filesystem::create_directories(ResultFile() / "blocked");
  // The file cannot be written here, so the text SaveRecord gets back comes from a copy held in
  // memory.
  const std::string record = SaveRecord(true);
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(ParseStored(record).Field("strResult"), "1");

  sim_.Plan("1311", {"000000", Fault::Drop});
  EXPECT_FALSE(SendPendingResult(false));
  EXPECT_EQ(LoadResultFile(), record);

  // Once the disk takes it again the record goes to the file.
  std::filesystem::remove_all(ResultFile());
  // Nothing but this load runs between clearing the way and finding a regular file, so loading
  // also retries the save that failed.
  EXPECT_EQ(LoadResultFile(), record);
  EXPECT_TRUE(std::filesystem::is_regular_file(ResultFile()));
  EXPECT_TRUE(SendPendingResult(false));
  EXPECT_TRUE(LoadResultFile().empty());
  EXPECT_EQ(sim_.Requests().back().raw, record);
}

TEST_F(ResultRecordTest, NewerRecordSurvivesTheResendOfAnOlderOne) {
  ReadyCard("青岛", true);
  const std::string provisional = SaveRecord(false);
  // The reply is held back, which keeps the resend of the provisional record under way while the
  // final one is saved.
  sim_.Plan("1311", {"000000", Fault::Hold});
  StartResendResultThread();
  ASSERT_TRUE(sim_.WaitForRequests(1, 10s));
  EXPECT_EQ(sim_.Requests()[0].raw, provisional);

  // The card was loaded meanwhile: the final record replaces the provisional one.
  const std::string final = SaveRecord(true);
  // The release lets the older exchange finish, and the stop ends the thread before the file is
  // checked. Had the resend deleted whatever file it found, the final record would be lost here.
  sim_.ReleaseStalls();
  StopRecordThreads();
  AllowRecordThreads();

  EXPECT_EQ(LoadResultFile(), final);
  EXPECT_TRUE(SendPendingResult(false));
  EXPECT_EQ(ParseStored(sim_.Requests().back().raw).Field("strResult"), "1");
  EXPECT_FALSE(std::filesystem::exists(ResultFile()));
}

}  // namespace
