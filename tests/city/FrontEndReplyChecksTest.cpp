// How every message that is answered treats each kind of reply: good, bad
// signature, wrong echo, short rest, head-only code, refusal, retry code,
// broken connection.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "CityFixture.h"
#include "city/DiagnosticRecords.h"
#include "terminal/MyRunTimeError.h"

namespace {

using city_test::CityFixture;
using city_test::ReadyCard;
using frontend_sim::Fault;

// Runs the client's operations against a simulated front-end whose next answer is planned by
// message number, and compares three outcomes: the exception text, the messages sent and the
// diagnostic report left on disk. The first test crosses the operations with the kinds of reply;
// the others look at exact reply lengths, a refused connection and what a refused load request
// still hands over. Reports are files that outlive a single pass, so the loops delete them before
// the next combination. Plans must be set before the operation runs.
struct Operation {
  const char* messageNo;
  const char* city;
  bool cpu;
  std::function<void(CommCity&)> run;
  bool reportsRefusal;  // 1313 throws a refusal without a report
};

// The city decides the path taken. Xiamen's load is used for 1309 because its retry code ends in
// an exception after one message; Qingdao's load would go on to send 1317, as the length test
// below shows.
const Operation kOperations[] = {
    {"1301", "青岛", true, [](CommCity& c) { c.QueryCard("4"); }, true},
    {"1305", "宁波", false, [](CommCity& c) { c.RequestLoad(50); }, true},
    {"1307", "青岛", true, [](CommCity& c) { c.PreLoadCheck(); }, true},
    {"1309", "厦门", true, [](CommCity& c) { c.DoLoad(); }, true},
    {"1313", "深圳", true, [](CommCity& c) { c.SZLockCard(); }, false},
};

struct Case {
  const char* name;
  frontend_sim::ReplyPlan plan;
  const char* thrown;  // nullptr: succeeds
  // A head-only reply is reported for every message; 1313 does not report a refused result.
  enum { None, Network, HeadOnly, Refusal } report;
  const char* reportCode;
};

// Replies failing the signature or echo check throw without leaving a report. Replies that are too
// short, cut or dropped share one text and one report code, so the caller cannot tell them apart.
// A result code other than 000000 chooses its own text.
const Case kCases[] = {
    {"good", {"000000", Fault::None}, nullptr, Case::None, ""},
    {"bad signature", {"000000", Fault::BadSignature}, "本地签名验证失败", Case::None, ""},
    {"wrong echo", {"000000", Fault::WrongEcho}, "本地签名验证失败", Case::None, ""},
    {"short rest", {"000000", Fault::ShortRest}, "接收消息长度不足", Case::Network, "RECV_LEN_SMALL"},
    {"head only", {"011001", Fault::HeadOnly}, "卡已过期，请联系通卡公司！", Case::HeadOnly, "011001"},
    {"refused", {"100012", Fault::None}, "卡号验证不通过！", Case::Refusal, "100012"},
    {"retry code", {"100013", Fault::None}, "交易处理失败！", Case::Refusal, "100013"},
    {"cut", {"000000", Fault::CutAndClose}, "接收消息长度不足", Case::Network, "RECV_LEN_SMALL"},
    {"dropped", {"000000", Fault::Drop}, "接收消息长度不足", Case::Network, "RECV_LEN_SMALL"},
};

class FrontEndReplyChecksTest : public CityFixture {};

TEST_F(FrontEndReplyChecksTest, EachReplyOfEachMessage) {
  for (const Operation& op : kOperations) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(op.messageNo) + " " + c.name);
      // Requests pile up in the simulator; without this the message count below would include
      // earlier combinations.
      sim_.ClearRequests();
      CommCity& city = ReadyCard(op.city, op.cpu);
      sim_.Plan(op.messageNo, c.plan);
      std::string thrown;
      try {
        op.run(city);
      } catch (const MyRunTimeError& e) {
        thrown = e.what();
      }
      EXPECT_EQ(thrown, c.thrown ? c.thrown : "");
      // One message went out whatever the answer was: no failure in this table leads to a second
      // attempt.
      EXPECT_EQ(MessageNumbers(), std::vector<std::string>{op.messageNo});

      std::string path;
      const std::string report = ReadFirstLogRecord(path);
      const bool expectReport = c.report == Case::Network || c.report == Case::HeadOnly ||
                                (c.report == Case::Refusal && op.reportsRefusal);
      if (!expectReport) {
        EXPECT_TRUE(path.empty()) << ParseStored(report).Field("text");
        // A report left here would be picked up as the first record of a later combination.
        if (!path.empty()) std::filesystem::remove(path);
        continue;
      }
      // Stops the test here, since the parsing and the removal below need a real file.
      ASSERT_FALSE(path.empty());
      EXPECT_EQ(ParseStored(report).Field("text"), std::string("strMsg = (") + op.messageNo +
                                                       ") NetWorkError = (" + c.reportCode +
                                                       ") DllVer:(2.0.1.7)PosVer = 1304");
      std::filesystem::remove(path);
      // After the first record is removed nothing may remain, so a failure is reported once, not
      // twice.
      EXPECT_TRUE(LogFiles().empty());
    }
  }
}

// Each answered message with a rest of exactly its layout's length (no
// variable data) is read, a field at its place; one byte less is refused as
// too short before anything is taken.
TEST_F(FrontEndReplyChecksTest, RestOfTheLayoutsLengthIsReadOneByteLessIsRefused) {
  UseFakeTime();  // the resent load's wait
  auto content = sim_.Content();
  // With the variable parts emptied, a rest of the fixed length holds every field whole.
  content.m1Blocks.clear();
  content.termNo.clear();
  content.loadPin.clear();
  content.cpuQueryExtra.clear();
  content.loadRequestData.clear();
  content.loadData.clear();
  content.lockData.clear();
  sim_.SetContent(content);

  // Padded to the full 20 characters, because the client keeps the trailing blanks.
  const std::string kReservedOne = "RESERVED-ONE        ";
  struct Row {
    const char* messageNo;
    const char* city;
    bool cpu;
    std::function<void(CommCity&)> run;
    std::size_t length;  // fixed fields, R1 to R5 (100), signature (32)
    // Pointer to the member the reply should fill, so one loop can mark and check a different
    // field for each message.
    std::string CommCity::*taken;
    std::string expected;  // empty: the order id the front-end handed out
  };
  const Row rows[] = {
      {"1301", "宁波", false, [](CommCity& c) { c.QueryCard("4"); }, 3 + 100 + 32, &CommCity::m_strReserved1,
       kReservedOne},
      {"1301", "青岛", true, [](CommCity& c) { c.QueryCard("4"); }, 3 + 100 + 32, &CommCity::m_strReserved1,
       kReservedOne},
      {"1305", "宁波", false, [](CommCity& c) { c.RequestLoad(50); }, 120 + 100 + 32, &CommCity::m_strPrelocalseq,
       "0000012344"},
      {"1307", "青岛", true, [](CommCity& c) { c.PreLoadCheck(); }, 20 + 32, &CommCity::m_OrderID, ""},
      {"1309", "厦门", true, [](CommCity& c) { c.DoLoad(); }, 54 + 120 + 100 + 32, &CommCity::m_strReserved1,
       kReservedOne},
      {"1317", "青岛", true, [](CommCity& c) { c.DoLoad(); }, 54 + 120 + 100 + 32, &CommCity::m_strReserved1,
       kReservedOne},
      {"1313", "深圳", true, [](CommCity& c) { c.SZLockCard(); }, 120 + 100 + 32, &CommCity::m_strReserved1,
       kReservedOne},
  };
  // A marker that no expected reply value equals; if it survives, the reply was not taken. Its 20
  // characters match the width of the order id and of a reserved field.
  const std::string before(20, '#');
  for (const Row& row : rows) {
    // The 1307 row, for example, is tried with 20 + 32 = 52 bytes, then with 51.
    for (const std::size_t length : {row.length, row.length - 1}) {
      SCOPED_TRACE(std::string(row.messageNo) + (row.cpu ? " CPU" : " M1") + ", rest of " + std::to_string(length));
      CommCity& city = ReadyCard(row.city, row.cpu);
      city.*row.taken = before;
      // The resent load follows a retry code to the first.
      if (std::string(row.messageNo) == "1317") sim_.Plan("1309", {"100013"});
      frontend_sim::ReplyPlan plan;
      plan.restLength = length;
      sim_.Plan(row.messageNo, plan);
      std::string thrown;
      try {
        row.run(city);
      } catch (const MyRunTimeError& e) {
        thrown = e.what();
      }
      if (length == row.length) {
        EXPECT_EQ(thrown, "");
        // The order id is made by the simulator during the run, so it cannot stand in the table.
        EXPECT_EQ(city.*row.taken, row.expected.empty() ? sim_.LastOrderId() : row.expected);
      } else {
        EXPECT_EQ(thrown, "接收消息长度不足");
        EXPECT_EQ(city.*row.taken, before);
      }
      // The short rest leaves a report behind, so the log is emptied after both lengths.
      for (const auto& file : LogFiles()) std::filesystem::remove(file);
    }
  }
}

TEST_F(FrontEndReplyChecksTest, ConnectionFailureIsReportedAndThrown) {
  g_wSvrPort = 1;  // nothing listens there
  CommCity& city = ReadyCard("青岛", true);
  try {
    city.PreLoadCheck();
    FAIL() << "no throw";
  } catch (const MyRunTimeError& e) {
    EXPECT_STREQ(e.what(), "连接网络错误");
  }
  std::string path;
  EXPECT_EQ(ParseStored(ReadFirstLogRecord(path)).Field("text"),
            "strMsg = (1307) NetWorkError = (CONNECT_NETWORK) DllVer:(2.0.1.7)PosVer = 1304");
}

TEST_F(FrontEndReplyChecksTest, RefusedLoadRequestKeepsTheFrontEndsBlockData) {
  CommCity& city = ReadyCard("宁波", false);
  auto content = sim_.Content();
  // Block data of a recognisable value, so the check below shows it came from this refused reply.
  content.loadRequestData = std::string(256, '7');
  sim_.SetContent(content);
  sim_.Plan("1305", {"011011"});
  try {
    city.RequestLoad(50);
    FAIL() << "no throw";
  } catch (const MyRunTimeError& e) {
    EXPECT_STREQ(e.what(), "M1写卡异常，请联系通卡公司！");
  }
  // The exception does not mean nothing was taken: the block data and the returned information are
  // stored before the throw, and a caller may read them afterwards.
  EXPECT_EQ(city.m_LoadData, std::string(256, '7'));
  EXPECT_EQ(city.m_strRetinfo, content.retinfo);
  // The second group is taken only from a granted request.
  EXPECT_TRUE(city.m_Confirm1.empty());
}

}  // namespace
