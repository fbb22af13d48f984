// The card-server messages as the control's procedures send them, byte for
// byte, against frames computed outside this code (python3 hashlib; the card
// server simulator's tests hold the same literals), and the replies of known
// bytes as the procedures take them.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "Ambrix/CityManager.h"
#include "Ambrix/CommCity.h"
#include "Ambrix/ControlGlobals.h"
#include "CardServerPeer.h"
#include "ControlTerminalFixture.h"
#include "cardserver-sim/GoldenFrames.h"

namespace {

using ambrix_test::CardServerPeer;

class ControlFramesTest : public ambrix_test::ControlTerminalFixture {
 protected:
  // Fixes the inputs that come from outside the city object, the clock and the terminal number, so
  // that a run can be compared with fixed literals.
  ControlFramesTest() {
    time.SetLocalTime(2024, 3, 1, 9, 30, 15);
    ambrix::g_strPosid.Set("000012345678");
  }

  // The card server of the settings is the peer.
  ambrix::CityManager& ManagerFor(const CardServerPeer& peer) {
    // Each call adds another port to the same settings file, so the tests count on the last one
    // taking effect.
    sim::AppendOperatorSettings(folder / "operator.xml",
                                "<AmbrixServerPort>" + std::to_string(peer.Port()) + "</AmbrixServerPort>");
    ambrix::LoadControlSettings(platform::OperatorSettings::Load(folder / "operator.xml"));
    manager = std::make_unique<ambrix::CityManager>();
    return *manager;
  }

  // A city object holding the values the literals were made from.
  ambrix::CommCity& City(const std::string& code) {
    // Needs a manager from ManagerFor. SelectCity makes a fresh object, so what an earlier call
    // changed is gone, and a reference returned before must not be used after it.
    manager->SelectCity(code);
    ambrix::CommCity& c = manager->Current();
    c.m_CardNo = "3104000012345678";
    c.m_Blance = "00001000";
    c.m_CSN = "5A112233";
    c.m_CardSerial = "3104000000001234";
    c.m_05File = "00004000310400001234567800000000";
    c.m_15File = "77777777777777777777";
    c.m_OrderID = "20240301000000000017";
    c.m_DateAndTime = "20240301120000";
    c.m_Amt = "00005000";
    c.m_strMeroid = "41110100100000600000";
    c.m_Md5SignData = "0123456789abcdef0123456789ABCDEF";
    c.m_OrderID1 = "10000000000000000001";
    return c;
  }

  std::unique_ptr<ambrix::CityManager> manager;
};

TEST_F(ControlFramesTest, EveryRequestIsTheLiteralFrame) {
  struct Row {
    const char* name;
    const char* city;
    // Runs on the object City has filled and changes just what its message needs: the load request
    // sets m_bLoad, while the debit request calls the same InitTrade without it.
    std::function<int(ambrix::CommCity&)> send;
    const std::string& frame;
    // The replies to the first requests, and the requests that follow them.
    std::vector<const std::string*> replies = {};
    std::vector<const std::string*> then = {};
  };
  // Called from inside the rows' lambdas, because the loop resets the globals before each row and
  // would wipe a value set here.
  const auto tradeTime = [] { ambrix::g_strTradeTime.Set("20240301120000"); };
  const Row rows[] = {
      {"CPU transaction request", "1123", [](ambrix::CommCity& c) { return c.RequestTrade(); }, cardserver_test::kCpuTrade},
      {"load request", "1123",
       [](ambrix::CommCity& c) {
         c.m_bLoad = 1;
         return c.InitTrade();
       },
       cardserver_test::kLoadRequest},
      {"debit request", "1123", [](ambrix::CommCity& c) { return c.InitTrade(); }, cardserver_test::kDebitRequest},
      {"load credit", "1123",
       [&](ambrix::CommCity& c) {
         tradeTime();
         c.m_bLoad = 1;
         c.m_strMac1 = "000003E8000501005A5A5A5A11223344";
         return c.CreditCard();
       },
       cardserver_test::kLoadCredit},
      {"debit credit", "1123",
       [&](ambrix::CommCity& c) {
         tradeTime();
         c.m_InitData = "777777777777777777";
         c.m_strMac1 = "000003E800050000000100A5A5A5A5";
         return c.CreditCard();
       },
       cardserver_test::kDebitCredit},
      {"M1 trade, first pass", "1123",
       [](ambrix::CommCity& c) {
         // A Chongqing M1 read leaves the card number empty, so the number filled in by City is
         // taken out again.
         c.m_CardNo.clear();
         c.m_CardData = "0A1B2C3D8E080000000000000000000040001234567890AB0000000000000000";
         return c.M1Trade("0");
       },
       cardserver_test::kM1Trade},
      {"M1 trade, the pass after a first reply without card data: nine zeros as the server's sequence", "1123",
       [](ambrix::CommCity& c) {
         c.m_CardNo.clear();
         c.m_CardData = "0A1B2C3D8E080000000000000000000040001234567890AB0000000000000000";
         // The peer answers the first request with a reply that has no card data, so M1Trade sends
         // a second one; the peer leaves that unanswered and the call ends.
         return c.M1Trade("0");
       },
       cardserver_test::kM1Trade, {&cardserver_test::kM1TradeReplyNoCardData}, {&cardserver_test::kM1TradeSecondPass}},
      {"M1 write-back", "1123",
       [&](ambrix::CommCity& c) {
         tradeTime();
         c.m_SvrSeq = "200000001";
         c.m_CardNo = "0000000001";
         c.m_OrderID1 = "20000000000000000001";
         c.m_Blance = "00000000";
         c.m_CmdRes = "010000000000000000000000000000000001ABABABABABABABABABABABABABABABABABABABABABABABABABABABABABA"
                      "BABAB010020E803000017FCFFFFE803000008F708F7";
         return c.M1WriteBack();
       },
       cardserver_test::kM1WriteBack},
      {"Shenzhen card information", "1755",
       [](ambrix::CommCity& c) {
         c.m_CardSerial = "5A11223300000000";
         return c.SZCardInfo();
       },
       cardserver_test::kSzCardInfo},
      {"Shenzhen load", "1755",
       [](ambrix::CommCity& c) {
         c.m_bLoad = 1;
         c.m_CardSerial = "5A11223300000000";
         c.m_CardNo = "328765432";
         c.m_OrderID = "30000000000000000001";
         return c.SZLoad();
       },
       cardserver_test::kSzLoad},
      {"Shenzhen debit", "1755",
       [](ambrix::CommCity& c) {
         // m_bLoad is left alone here, the one setting by which this debit differs from the load
         // above.
         c.m_CardSerial = "5A11223300000000";
         c.m_CardNo = "328765432";
         c.m_OrderID = "30000000000000000001";
         return c.SZLoad();
       },
       cardserver_test::kSzDebit},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears what the last row left in the globals, which is why the terminal number and the card
    // type are set again right after it.
    ambrix::ResetControlGlobals(ambrix::CurrentSettings());
    ambrix::g_strPosid.Set("000012345678");
    ambrix::g_nCardType = 1;
    // Answers the first requests with the row's replies, the last one with nothing.
    std::atomic<std::size_t> answered{0};
    // The handler may name peer inside peer's own initialiser because it runs only once a client
    // connects, and the port is not given out before ManagerFor.
    CardServerPeer peer([&](int fd) {
      peer.ReadFrame(fd);
      // Each request comes over its own connection and so on its own handler thread; the atomic
      // counter hands out the index.
      const std::size_t index = answered++;
      // Returning closes the connection without a reply, which the procedure reports as
      // kReplyTooShort.
      if (index >= row.replies.size()) return;
      CardServerPeer::WriteAll(fd, *row.replies[index]);
      // Leaves the closing to the client, so it can take the reply in full before the connection
      // ends.
      CardServerPeer::DrainUntilClosed(fd);
    });
    ManagerFor(peer);
    EXPECT_EQ(row.send(City(row.city)), ambrix::kReplyTooShort);
    manager.reset();
    std::vector<std::string> expected = {row.frame};
    for (const std::string* frame : row.then) expected.push_back(*frame);
    // ReadFrame stores a request before the handler answers or closes, so the list is complete
    // once send has returned. Comparing the whole list also catches a request too many.
    EXPECT_EQ(peer.Requests(), expected);
  }
}

TEST_F(ControlFramesTest, ResultRecordsAreStoredAsTheLiteralFrames) {
  CardServerPeer unused([](int) {});
  ManagerFor(unused);
  // Set by hand because no card is detected in this test.
  ambrix::g_bCpuCard = 1;
  ambrix::g_strTradeTime.Set("20240301120000");

  // A load written with its TAC; the balance after is the expected one.
  ambrix::CommCity& load = City("1123");
  load.m_bLoad = 1;
  load.m_bWritten = 1;
  // A wrong value on purpose: BuildResult must replace it with 00001000 plus 00005000, the
  // 00006000 checked below.
  load.m_afterBlance = "10000000";
  load.m_CardSeq = "00000005";
  load.m_strTac = "1A2B3C4D";
  ASSERT_EQ(load.BuildResult(), 0);
  EXPECT_EQ(load.ReadResult(), cardserver_test::kLoadResult);
  EXPECT_EQ(load.m_afterBlance, "00006000");

  // A debit not written, before the card sequence is known: zeros keep the widths.
  ambrix::CommCity& debit = City("1123");
  debit.m_afterBlance = "10000000";
  // The TAC and MAC2 are filled although nothing was written, so the zeros expected below show
  // that BuildResult overwrote them.
  debit.m_strTac = "1A2B3C4D";
  debit.m_strMac2 = "5E6F7A8B";
  ASSERT_EQ(debit.BuildResult(), 0);
  EXPECT_EQ(debit.ReadResult(), cardserver_test::kDebitResult);
  EXPECT_EQ(debit.m_strTac, "00000000");
  EXPECT_EQ(debit.m_strMac2, "00000000");
  EXPECT_TRUE(std::filesystem::exists(folder / "state" / "ComResult"));
}

TEST_F(ControlFramesTest, RepliesOfKnownBytesAreTakenAtTheirPlaces) {
  struct Row {
    const char* name;
    const std::string& reply;
    std::function<int(ambrix::CommCity&)> run;
    int result;
    std::vector<std::string> commands;  // what reached the terminal
    const char* tradeTime;              // g_strTradeTime afterwards
  };
  // The rows differ in the trade time they leave: the CPU request ends with the test clock's
  // 09:30:15, the load request with 12:00:00.
  const Row rows[] = {
      {"CPU transaction request: the server's order number", cardserver_test::kCpuTradeReply,
       [](ambrix::CommCity& c) {
         const int r = c.RequestTrade();
         EXPECT_EQ(c.m_OrderID1, "10000000000000000001");
         return r;
       },
       0, {}, "20240301093015"},
      {"load request: its command list runs (no card on the terminal)", cardserver_test::kLoadRequestReply,
       [](ambrix::CommCity& c) {
         // With no card on the terminal the first command of the list already fails, so one
         // command is sent and 840005 comes back.
         c.m_bLoad = 1;
         return c.InitTrade();
       },
       840005, {"BCB600000700A40000023F01"}, "20240301120000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ambrix::ResetControlGlobals(ambrix::CurrentSettings());
    ASSERT_EQ(MakeTerminal().GetPosStatus(), 0);
    Sent();
    CardServerPeer peer([&](int fd) {
      peer.ReadFrame(fd);
      CardServerPeer::WriteAll(fd, row.reply);
      CardServerPeer::DrainUntilClosed(fd);
    });
    ManagerFor(peer);
    EXPECT_EQ(row.run(City("1123")), row.result);
    EXPECT_EQ(Sent(), row.commands);
    EXPECT_EQ(ambrix::g_strTradeTime.Get(), row.tradeTime);
    EXPECT_EQ(ambrix::GetWorkDate(), "20240301");
    manager.reset();
  }
}

}  // namespace
