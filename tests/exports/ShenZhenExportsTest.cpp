// The Shenzhen card exports: the script passes the front-end asks for, the
// lock path, and the load settled whatever happens after the payment.
#include <algorithm>

#include "LoadExportsFixture.h"
#include "MifareClassicCard.h"
#include "city/ResultRecord.h"
#include "protocol/CardSession.h"

namespace {

using exports_test::LoadExportsFixture;
using exports_test::SlotCity;
using Strings = std::vector<std::string>;

// When a test starts, the purse card is in the field and the Shenzhen city is set. Each script
// pass shows as one Script slot and one 1305 message, and the passes go on until the front-end's
// flag reads FFFFFFFFFF.
class ShenZhenExportsTest : public LoadExportsFixture {
 protected:
  void SetUp() override {
    LoadExportsFixture::SetUp();
    InsertPurse();
    city = &UseCity("1755", "518000");
  }

  // The front-end marks the script finished on the `passes`-th pass from now.
  void FinishScriptAfter(int passes) {
    SetScriptFlag("0000000000");
    // The count in city->scripts runs on through the whole test, so the target is absolute: with 3
    // passes done, FinishScriptAfter(2) finishes at 5. The flag is reset first, because one left
    // over from an earlier finish would end the next script after a single pass.
    const int last = city->scripts + passes;
    city->onScript = [this, last](int scripts) {
      if (scripts == last) SetScriptFlag("FFFFFFFFFF");
    };
  }
  void SetScriptFlag(const std::string& flag) {
    // Works on a copy of the whole reply content, so the other planned values stay as they are.
    frontend_sim::ReplyContent content = frontEnd_.Content();
    content.scriptFlag = flag;
    frontEnd_.SetContent(content);
  }

  void Read(const std::string& action = "4") {
    CString cardNo;
    double balance = -1;
    api_.SZReadCardInfo(cardNo, balance, action, 50);
    EXPECT_EQ(cardNo, city_test::kCardNo);
    EXPECT_DOUBLE_EQ(balance, 10.0);
  }
  // Counts over the whole test: ClearRequests empties the messages but not the slots, which is why
  // the recharge test expects 3 + 2 = 5.
  long Count(const std::string& slot) const { return std::count(city->slots.begin(), city->slots.end(), slot); }

  SlotCity* city = nullptr;
};

TEST_F(ShenZhenExportsTest, RechargeRunsAsManyScriptsAsTheFrontEndAsks) {
  FinishScriptAfter(3);
  Read();
  EXPECT_EQ(MessagesSent(), (Strings{"1301", "1305", "1305", "1305"}));
  EXPECT_EQ(Count("Script"), 3);
  EXPECT_EQ(city->slots.back(), "GetCPUCardInfo");
  EXPECT_TRUE(ThePosTerminal().PosInitSuccess());

  frontEnd_.ClearRequests();
  api_.SZReloadDebit_Before("ignored", -1.0);
  EXPECT_EQ(MessagesSent(), Strings{"1307"});

  FinishScriptAfter(2);
  api_.SZReloadDebit_after("4", 50);
  // Once 1309 has granted the load, the script passes run first, then CPULoad writes the card and
  // 1311 reports the result.
  EXPECT_EQ(MessagesSent(), (Strings{"1307", "1309", "1305", "1305", "1311"}));
  EXPECT_EQ(Count("Script"), 5);
  EXPECT_EQ(city->slots.back(), "CPULoad");
  EXPECT_EQ(Last("1311").Field("strResult"), "1");
  EXPECT_EQ(LoadResultFile(), "");
  EXPECT_TRUE(Released());
  EXPECT_DOUBLE_EQ(api_.GetResult(), 60.0);
}

TEST_F(ShenZhenExportsTest, AFinishedFlagOnTheFirstAnswerMakesOnePass) {
  SetScriptFlag("FFFFFFFFFF");
  Read("5");
  EXPECT_EQ(MessagesSent(), (Strings{"1301", "1305"}));
  EXPECT_EQ(Count("Script"), 1);
  EXPECT_FALSE(TerminalCommandSent("BFDC000003"));  // no amount for a balance query
  EXPECT_TRUE(Released());
}

TEST_F(ShenZhenExportsTest, AScriptThatNeverEndsIsCutOff) {
  SetScriptFlag("FFFFFFFFFE");  // close is not finished
  EXPECT_EQ(Outcome([&] { Read(); }), Text(13));
  // The loop stops after exactly kMaxScriptPasses passes, so a front-end that never sends the full
  // flag cannot hold the client forever.
  EXPECT_EQ(Count("Script"), kMaxScriptPasses);
  api_.DisConnectServer();
  EXPECT_TRUE(Released());
}

// The query flags turn the read into a lock: 1313 follows 1301, one script pass runs, and only
// after the release is 011007 thrown.
TEST_F(ShenZhenExportsTest, ACardToLockIsLockedReleasedAndReported) {
  frontend_sim::ReplyContent content = frontEnd_.Content();
  content.queryFlags = "002";
  frontEnd_.SetContent(content);
  EXPECT_EQ(Outcome([&] { Read(); }), Text(std::string("011007")));
  EXPECT_EQ(Text(std::string("011007")), "卡片已锁卡，请联系通卡公司！");
  EXPECT_EQ(MessagesSent(), (Strings{"1301", "1313", "1305"}));
  EXPECT_EQ(Count("Script"), 1);
  EXPECT_TRUE(Released());
}

// Unlike ReloadDebit_Before, this export writes no provisional record, so whatever the result file
// holds must survive it.
TEST_F(ShenZhenExportsTest, AmountCheckAloneLeavesAnEarlierRecord) {
  Read();
  SaveResultFile("EARLIER RECORD");
  frontEnd_.ClearRequests();
  api_.SZReloadDebit_Before("4", 50);
  EXPECT_EQ(MessagesSent(), Strings{"1307"});
  EXPECT_EQ(LoadResultFile(), "EARLIER RECORD");
}

TEST_F(ShenZhenExportsTest, ARefusedLoadIsRecordedAndThrownWithTheSessionLeftOpen) {
  Read();
  api_.SZReloadDebit_Before("4", 50);
  frontEnd_.Plan("1309", {"011001"});
  frontEnd_.Plan("1317", {"011001"});
  EXPECT_EQ(Outcome([&] { api_.SZReloadDebit_after("4", 50); }), Text(std::string("011001")));
  // ReloadDebit_After leaves its record in the file after the same refusal; here result "2" goes
  // out in 1311 although CPULoad was not tried. Only the release is left to DisConnectServer.
  EXPECT_EQ(Last("1311").Field("strResult"), "2");
  EXPECT_EQ(Count("CPULoad"), 0);
  EXPECT_TRUE(ThePosTerminal().PosInitSuccess());
  api_.DisConnectServer();
}

TEST_F(ShenZhenExportsTest, AFailureAfterTheGrantIsRecordedReleasedAndThrown) {
  Read();
  api_.SZReloadDebit_Before("4", 50);
  city->writeFails = true;
  EXPECT_EQ(Outcome([&] { api_.SZReloadDebit_after("4", 50); }), Text(7));
  EXPECT_EQ(Last("1311").Field("strResult"), "2");
  EXPECT_EQ(LoadResultFile(), "");
  EXPECT_TRUE(TerminalCommandSent("BFBB030000"));
  EXPECT_TRUE(Released());
  // As with a failed Xiamen write, GetResult gives 100000.0 rather than a balance.
  EXPECT_DOUBLE_EQ(api_.GetResult(), 100000.0);
}

TEST_F(ShenZhenExportsTest, UnfinishedOrderIsCheckedAndLoadedInOneCall) {
  Read();
  frontEnd_.ClearRequests();
  tagBuCZResponse order;
  order.orderid = "ORDER000000000000042";
  order.orderflagid = "FLAG7";
  order.cardmianhao = "FACE0001";
  api_.SZReloadDebit("ignored", 50, order);
  // 1301 is missing because the read has already sent it and the requests were cleared since. The
  // check with action "8" and the load follow in one call.
  EXPECT_EQ(MessagesSent(), (Strings{"1307", "1309", "1305", "1311"}));
  EXPECT_EQ(Last("1307").Field("m_Action"), "8");
  EXPECT_EQ(g_CurrentCity->m_BuOrderID, order.orderid);
  EXPECT_EQ(Last("1311").Field("strResult"), "1");
  EXPECT_TRUE(Released());
}

TEST_F(ShenZhenExportsTest, AnM1CardIsRefused) {
  // Takes the place of the purse card from SetUp. The refusal must come before 1301, so the
  // front-end hears nothing of this card.
  sim->InsertCard(std::make_shared<sim::MifareClassicCard>(sim::FromHex("0A1B2C3D")));
  EXPECT_EQ(Outcome([&] { Read(); }), Text(840002));
  EXPECT_EQ(MessagesSent(), Strings{});
  api_.DisConnectServer();
}

}  // namespace
