// Whole recharges through the card and load exports: the order of the card
// slots and front-end messages, what stays open between the calls, the
// final record, and a write that fails after payment.
#include "LoadExportsFixture.h"
#include "M1Packet.h"
#include "MifareClassicCard.h"
#include "city/ResultRecord.h"

#include <algorithm>

namespace {

using exports_test::LoadExportsFixture;
using exports_test::SlotCity;
using Strings = std::vector<std::string>;

// Each test plays the client and calls the exports in the client's order: ReadCardInfo,
// ReloadDebit_Before, ReloadDebit_After. What one call leaves behind (open terminal, socket,
// result file, current city) is what the next one works on. Amounts are yuan at the exports but
// hundredths on the card and in the messages: 50 is 5000, and a balance of 10.0 is 1000.
class LoadExportsTest : public LoadExportsFixture {
 protected:
  void SetUp() override {
    LoadExportsFixture::SetUp();
    ASSERT_TRUE(frontEnd_.SetPurseHost(true));
  }

  // The caller shares the card object with the simulator, so keys and values can still be set
  // after the insertion. The id matters: the anomaly test builds its write packet for this same
  // id.
  std::shared_ptr<sim::MifareClassicCard> InsertM1() {
    auto card = std::make_shared<sim::MifareClassicCard>(sim::FromHex("0A1B2C3D"));
    sim->InsertCard(card);
    return card;
  }

  // ReadCardInfo with the amount 50; the card number and balance it gave.
  std::pair<std::string, double> Read(const std::string& action) {
    CString cardNo;
    // Starts at a value no test expects, so a call that leaves the balance unset cannot pass for a
    // good read.
    double balance = -1;
    api_.ReadCardInfo(cardNo, balance, action, 50);
    return {cardNo, balance};
  }
};

TEST_F(LoadExportsTest, CpuRechargeKeepsTerminalOpenUntilTheLoadAndDeliversTheResult) {
  auto card = InsertPurse();
  SlotCity& city = UseCity();
  EXPECT_EQ(Read("4"), std::make_pair(city_test::kCardNo, 10.0));
  EXPECT_EQ(MessagesSent(), Strings{});  // a CPU card is read without the front-end
  EXPECT_TRUE(TerminalCommandSent("BFDC000003"));  // the amount shown
  EXPECT_TRUE(ThePosTerminal().PosInitSuccess());

  const double amount = 50;
  api_.ReloadDebit_Before("4", amount);
  EXPECT_EQ(MessagesSent(), (Strings{"1301", "1307"}));
  EXPECT_NE(LoadResultFile(), "");  // the provisional record, before the payment
  EXPECT_TRUE(ThePosTerminal().PosInitSuccess());

  sim->ClearCommands();
  // Neither argument may reach the load, which must use what the earlier calls kept: 1000 on the
  // card plus 5000 gives the 6000 checked below.
  api_.ReloadDebit_After("ignored", -1.0);
  EXPECT_EQ(MessagesSent(), (Strings{"1301", "1307", "1309", "1311"}));
  EXPECT_EQ(Last("1311").Field("strResult"), "1");
  EXPECT_EQ(Last("1311").Field("m_afterBlance"), "00006000");
  for (const auto& check : frontEnd_.PurseChecks()) EXPECT_TRUE(check.ok) << check.messageNo << check.detail;
  EXPECT_EQ(card->Balance(), 6000u);
  EXPECT_EQ(LoadResultFile(), "");
  EXPECT_TRUE(TerminalCommandSent("BFBB000000"));
  // BFBB000000 goes with a good load and BFBB030000 with a failed write; the test of the failed
  // write expects the same pair the other way round.
  EXPECT_FALSE(TerminalCommandSent("BFBB030000"));
  EXPECT_TRUE(Released());
  EXPECT_DOUBLE_EQ(api_.GetResult(), 60.0);
  EXPECT_EQ(city.slots, (Strings{"GetCPUCardInfo", "InitLoad", "CPULoad"}));
}

// ReadCardInfo accounts for 1301 and the first GetCPUCardInfo, and the rest comes from
// ReloadDebit_Before. For this card system it reads the trade record, sends 1305 ahead of 1307 and
// reads the card info a second time before InitLoad. The default city in the test above takes none
// of these extra steps.
TEST_F(LoadExportsTest, CardSystem312000ReadsTheTradeRecordAndAsksForTheLoadFirst) {
  InsertPurse();
  SlotCity& city = UseCity("1110", "312000");
  Read("4");
  api_.ReloadDebit_Before("4", 50);
  EXPECT_EQ(MessagesSent(), (Strings{"1301", "1305", "1307"}));
  EXPECT_EQ(city.slots, (Strings{"GetCPUCardInfo", "ReadTradeRecord", "GetCPUCardInfo", "InitLoad"}));
}

TEST_F(LoadExportsTest, AFailedWriteAfterPaymentIsSettledReleasedAndThrown) {
  auto card = InsertPurse();
  UseCity();
  Read("4");
  api_.ReloadDebit_Before("4", 50);
  sim->ClearCommands();
  sim->LeaveFieldOn("BCB6000010805200000B", {false, true, -1, nullptr});  // the card taken away

  // The exception comes last. By the time it reaches the caller, the failed result has gone out in
  // 1311, the result file is empty and the terminal is released.
  EXPECT_EQ(Outcome([&] { api_.ReloadDebit_After("4", 50); }), Text(11));
  EXPECT_EQ(card->Balance(), 1000u);
  EXPECT_EQ(Last("1311").Field("strResult"), "2");
  EXPECT_EQ(LoadResultFile(), "");  // delivered
  EXPECT_TRUE(TerminalCommandSent("BFBB030000"));
  EXPECT_FALSE(TerminalCommandSent("BFBB000000"));
  EXPECT_TRUE(Released());
  // The client's DisConnectServer afterwards finds nothing to release.
  EXPECT_EQ(Outcome([&] { api_.DisConnectServer(); }), "returned");
}

// Unlike the failed write above, a refused 1309 means the card was not written, and
// ReloadDebit_After throws without clearing up. The terminal stays open, so the client has to call
// DisConnectServer to release it.
TEST_F(LoadExportsTest, ARefusedLoadLeavesTheCardAndTheSessionToDisConnectServer) {
  auto card = InsertPurse();
  SlotCity& city = UseCity();
  Read("4");
  api_.ReloadDebit_Before("4", 50);
  frontEnd_.Plan("1309", {"011001"});
  frontEnd_.Plan("1317", {"011001"});
  EXPECT_EQ(Outcome([&] { api_.ReloadDebit_After("4", 50); }), Text(std::string("011001")));
  EXPECT_EQ(card->Balance(), 1000u);
  EXPECT_EQ(city.slots.back(), "InitLoad");  // no write tried
  EXPECT_NE(LoadResultFile(), "");           // the provisional "2" stays for the resend
  EXPECT_TRUE(ThePosTerminal().PosInitSuccess());
  api_.DisConnectServer();
  EXPECT_TRUE(Released());
}

TEST_F(LoadExportsTest, UnfinishedPaidOrderIsCompletedInOneCall) {
  auto card = InsertPurse();
  UseCity();
  Read("4");
  tagBuCZResponse order;
  order.orderid = "ORDER000000000000042";
  order.orderflagid = "FLAG7";
  order.cardmianhao = "FACE0001";
  // One call does the work of both load steps: 1301 is from the read, while 1307, 1309 and 1311
  // come from here. The "4" passed in does not reach 1307, which carries action "8". The order's
  // three fields end up in the m_Bu members of the current city.
  api_.ReloadDebit("4", 50, order);
  EXPECT_EQ(MessagesSent(), (Strings{"1301", "1307", "1309", "1311"}));
  EXPECT_EQ(Last("1301").Field("m_Action"), "4");
  EXPECT_EQ(Last("1307").Field("m_Action"), "8");
  EXPECT_EQ(Last("1311").Field("strResult"), "1");
  EXPECT_EQ(g_CurrentCity->m_BuOrderID, order.orderid);
  EXPECT_EQ(g_CurrentCity->m_BuOrderFlagID, order.orderflagid);
  EXPECT_EQ(g_CurrentCity->m_BuCardFaceNo, order.cardmianhao);
  EXPECT_EQ(card->Balance(), 6000u);
  EXPECT_EQ(LoadResultFile(), "");
  EXPECT_TRUE(Released());
}

TEST_F(LoadExportsTest, M1ReadSendsQueryAndLoadRequestAndKeepsOrReleasesBySAction) {
  struct Case {
    const char* action;
    bool amountShown;
    bool keptOpen;
  } cases[] = {{"4", true, true}, {"5", false, false}};
  // Both rounds share one fixture, so each takes a new card and city and clears requests and
  // commands. Otherwise the exact lists below would include the first round.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    InsertM1();
    SlotCity& city = UseCity();
    frontEnd_.ClearRequests();
    sim->ClearCommands();
    EXPECT_EQ(Read(c.action), std::make_pair(city_test::kCardNo, 10.0));
    EXPECT_EQ(MessagesSent(), (Strings{"1301", "1305"}));
    EXPECT_EQ(Last("1301").Field("m_Action"), c.action);
    EXPECT_EQ(city.slots, (Strings{"ReadM1Card", "GetM1CardInfo"}));
    EXPECT_EQ(TerminalCommandSent("BFDC000003"), c.amountShown);
    EXPECT_TRUE(TerminalCommandSent("BFBB000000"));
    // With "4" a load is to follow, so terminal and socket stay open; with "5" ReadCardInfo has
    // closed both by itself.
    EXPECT_EQ(ThePosTerminal().PosInitSuccess(), c.keptOpen);
    EXPECT_EQ(SocketOpen(), c.keptOpen);
    api_.DisConnectServer();
  }
}

TEST_F(LoadExportsTest, M1AnomalyAnswersAreRepairedByTheBlocksAndOthersThrown) {
  const sim::Bytes key = sim::FromHex("C563A36EC96F");
  const std::string read = sim::M1Packet().Read(8, key).Hex();
  // Block 8 lies in sector 2 (four blocks to a sector), hence the key set for sector 2 below. The
  // increment of 5000 is the amount 50 in hundredths.
  const std::string write = sim::M1Packet().ForCard(sim::FromHex("0A1B2C3D")).Increment(8, key, 5000).Hex();
  // The data is two packets joined without a separator, and the result code tells which comes
  // first: read then write for 011012 and 011010, write then read for 011013 and 011011. With
  // 011001 the code is thrown and no block command is sent, although the data holds the same
  // packets.
  struct Case {
    const char* result;
    std::string data;
    std::string outcome;
    Strings blocks;  // block operations, in order
  } cases[] = {
      {"011012", read + write, "returned", {"BCD0040080" + read, "BCD1048480" + write}},
      {"011010", read + write, "returned", {"BCD0040080" + read, "BCD1048480" + write}},
      {"011013", write + read, "returned", {"BCD1048480" + write, "BCD0040080" + read}},
      {"011011", write + read, "returned", {"BCD1048480" + write, "BCD0040080" + read}},
      {"011001", read + write, Text(std::string("011001")), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    auto card = InsertM1();
    card->SetKeyA(2, key);
    card->SetValue(8, 1000, 8);
    SlotCity& city = UseCity();
    frontend_sim::ReplyContent content = frontEnd_.Content();
    content.loadRequestData = c.data;
    frontEnd_.SetContent(content);
    frontEnd_.Plan("1305", {c.result});
    sim->ClearCommands();
    EXPECT_EQ(Outcome([&] { Read("4"); }), c.outcome);
    Strings blocks;
    for (const auto& command : sim->Commands())
      if (command.rfind("BCD0", 0) == 0 || command.rfind("BCD1", 0) == 0) blocks.push_back(command);
    EXPECT_EQ(blocks, c.blocks);
    // The second GetM1CardInfo shows that the card info is read again once the blocks are
    // repaired.
    const Strings afterRepair{"ReadM1Card", "GetM1CardInfo", "GetM1CardInfo"};
    if (!c.blocks.empty()) {
      EXPECT_EQ(city.slots, afterRepair);
    }
    api_.DisConnectServer();
  }
}

TEST_F(LoadExportsTest, XiamenM1ReadsNoBalanceAfterAndGetResultShowsTheOutcome) {
  struct Case {
    bool writeFails;
    std::string outcome;
    double result;
    const char* recorded;
  } cases[] = {{false, "returned", 60.0, "1"}, {true, Text(7), 100000.0, "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writeFails);
    InsertM1();
    SlotCity& city = UseCity("1592", "361000");
    city.writeFails = c.writeFails;
    Read("4");
    api_.ReloadDebit_Before("4", 50);
    EXPECT_EQ(Outcome([&] { api_.ReloadDebit_After("4", 50); }), c.outcome);
    EXPECT_EQ(std::count(city.slots.begin(), city.slots.end(), "GetM1Balance"), 0);
    // No balance is read back, so 60.0 is the 10.0 of the first read plus the 50 loaded. After a
    // failed write GetResult gives 100000.0, which is not the card's balance.
    EXPECT_DOUBLE_EQ(api_.GetResult(), c.result);
    // Requests are not cleared between the rounds, so this has to be the latest 1311: "1" in the
    // first round, "2" in the second.
    EXPECT_EQ(Last("1311").Field("strResult"), c.recorded);
    EXPECT_TRUE(Released());
  }
}

TEST_F(LoadExportsTest, OtherM1CitiesReadTheBalanceAfterTheWrite) {
  InsertM1();
  SlotCity& city = UseCity();
  Read("4");
  api_.ReloadDebit_Before("4", 50);
  api_.ReloadDebit_After("4", 50);
  EXPECT_EQ(city.slots, (Strings{"ReadM1Card", "GetM1CardInfo", "M1Load", "GetM1Balance"}));
  EXPECT_EQ(Last("1311").Field("m_afterBlance"), "00006000");
  EXPECT_DOUBLE_EQ(api_.GetResult(), 60.0);
}

// A write that never confirms but went through is judged by the balance
// read back after it, not reported as failed.
TEST_F(LoadExportsTest, UnconfirmedM1WriteIsJudgedByTheBalanceReadBack) {
  struct Case {
    const char* readBack;
    std::string outcome;
    const char* recorded;
    double result;
  } cases[] = {{"00006000", "returned", "1", 60.0}, {"00001000", Text(11), "2", 10.0}};
  // 1000 before plus 5000 is 00006000, so the first row counts as loaded. 00001000 is the old
  // balance, so the second row throws and GetResult gives 10.0, the balance read back, not the
  // 100000.0 of the Xiamen case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readBack);
    InsertM1();
    SlotCity& city = UseCity("1451", "150000");
    city.m1Confirms = false;
    city.m1BalanceAfterWrite = c.readBack;
    Read("4");
    api_.ReloadDebit_Before("4", 50);
    EXPECT_EQ(Outcome([&] { api_.ReloadDebit_After("4", 50); }), c.outcome);
    EXPECT_EQ(Last("1311").Field("strResult"), c.recorded);
    EXPECT_EQ(Last("1311").Field("m_afterBlance"), c.readBack);
    EXPECT_DOUBLE_EQ(api_.GetResult(), c.result);
    EXPECT_TRUE(Released());
  }
}

TEST_F(LoadExportsTest, TerminalRefusalsAndCardKindsThrowTheirCodes) {
  // No card: the search fails and the session stays for DisConnectServer.
  UseCity();
  EXPECT_NE(Outcome([&] { Read("4"); }), "returned");
  api_.DisConnectServer();

  // A CPU card whose search type is "FF" cannot be loaded here.
  sim::CpuPurseCard::Setup setup;
  setup.keys = keys_;
  setup.uid = sim::FromHex("0123456789ABCDEF");  // an 8-byte card id
  setup.serial = sim::FromHex("3104000000001234");
  setup.searchType = 0xFF;
  sim->InsertCard(std::make_shared<sim::CpuPurseCard>(setup));
  EXPECT_EQ(Outcome([&] { Read("4"); }), Text(840003));
  api_.DisConnectServer();
}

// A city slot that fails with a foreign exception.
class ThrowingCity : public SlotCity {
 public:
  ThrowingCity() : SlotCity("1574", "310000") {}
  // This is the exception std::string::substr throws for a start past the end. The caller must get
  // the text of 850002 in its place.
  void GetCPUCardInfo() override { throw std::out_of_range("substr"); }
};

TEST_F(LoadExportsTest, ForeignExceptionsBecomeTheUndefinedError) {
  InsertPurse();
  g_CurrentCity = std::make_unique<ThrowingCity>();
  EXPECT_EQ(Outcome([&] { Read("4"); }), Text(850002));
  api_.DisConnectServer();
}

}  // namespace
