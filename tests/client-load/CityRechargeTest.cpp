// Recharges through the recharge page of cities whose cards the library
// handles its own way: Shenzhen, whose front-end reads and loads the card by
// command scripts (and may have it locked), and the MIFARE Classic cities.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "CityPurseCards.h"
#include "M1CityCards.h"
#include "RechargeWorld.h"
#include "ShenZhenHost.h"
#include "controls/CMyStatic.h"
#include "controls/GbkString.h"

using namespace client_test;

namespace {

using Host = frontend_sim::ShenZhenHost;
using Numbers = std::vector<std::string>;

// The card number on the page label and on the receipt carries these eleven trailing blanks, so
// both are compared with the padded text and not with the bare kCardNo.
const std::string kShenZhenCardNo = std::string(Host::kCardNo) + std::string(11, ' ');

// Puts a scripted Shenzhen host and card on top of the base world. The host is shared between the
// front-end, to which Attach ties it, and the test, which asks it for its problems once the
// recharge is over.
class ShenZhenRecharge : public RechargeWorld {
 protected:
  void SetUp() override {
    RechargeWorld::SetUp();
    // A skip or a fatal failure ends just the function that raised it, so the base SetUp returns
    // here as if all were well. Without this check a skip for want of pcscd would leave frontEnd_
    // null and the next line would use it.
    if (IsSkipped() || HasFatalFailure()) return;
    // The scripts carry the card's cryptograms, not the e-purse host's.
    frontEnd_->SetPurseHost(false);
    Host::Attach(*frontEnd_, host_);
    purse_ = sim::MakeShenZhenPurse(keys_, 1000);
    terminal_->InsertCard(purse_);
    ASSERT_NO_FATAL_FAILURE(ChooseCity("深圳"));
  }

  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when frontEnd_ may be null. The hook is emptied
    // while the front-end still exists, before the base stops it.
    if (frontEnd_) frontEnd_->SetReplyHook({});
    RechargeWorld::TearDown();
  }

  // Joins two sources: the faults noted on each request and those the script host collected.
  // ADD_FAILURE does not stop the loop, so one run reports them all.
  void ExpectWellFormedRequests() const {
    for (const auto& request : frontEnd_->Requests())
      for (const auto& problem : request.problems) ADD_FAILURE() << request.messageNo << ": " << problem;
    EXPECT_EQ(host_->Problems(), Numbers{});
  }

  // Built after the base class members, so keys_ is already loaded from the settings when the host
  // takes it.
  std::shared_ptr<Host> host_ = std::make_shared<Host>(keys_);
};

TEST_F(ShenZhenRecharge, QueriedThenLoadedByTheFrontEndScripts) {
  EXPECT_EQ(static_cast<QAbstractButton*>(Item(CDlgRecharge::IDC_CITY))->text(), GbkToQString("深圳"));

  // An amount that is no multiple of 50 is refused before the card is read.
  TypeAmount(QStringLiteral("60"));
  Click(CDlgRecharge::IDC_RECHARGE);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("必须输入50的整数倍")});
  // 60 leaves a remainder of 10 when divided by 50. The empty list shows that the refusal came
  // before any message to the front-end.
  EXPECT_EQ(Messages(), Numbers{});
  // The refusal is dropped from the list because the end of the test expects no box at all from
  // the query and the recharge.
  boxes_.clear();

  QueryBalance();
  EXPECT_EQ(page_->Balance()->text(), QStringLiteral("10.00"));
  EXPECT_EQ(page_->CardNo()->text(), GbkToQString(kShenZhenCardNo));
  EXPECT_EQ(Messages(), (Numbers{"1301", "1305", "1305"}));
  EXPECT_TRUE(Released()) << "a balance query releases the terminal itself";
  SaveClientShot(*page_, "recharge-page-shenzhen");

  Outcome seen;
  std::string printed;
  // The receipt has to be taken through this callback, which runs while the load dialog is still
  // open, just before the back button is clicked.
  RechargeThroughThePage(QStringLiteral("50"), &seen, "reload-shenzhen-success",
                         [&](CDlgReload& dialog) { printed = PrintReceipt(dialog); });

  // In cents: 1000 on the card plus 5000 loaded gives 6000, shown as 60.00.
  EXPECT_EQ(purse_->Balance(), 6000u);
  EXPECT_EQ(seen.balanceAfter, GbkToQString("60.00元"));
  EXPECT_EQ(seen.result, GbkToQString("充值成功"));
  EXPECT_EQ(seen.picture, QPoint(77, 221));
  EXPECT_TRUE(seen.back);
  EXPECT_FALSE(seen.print);
  EXPECT_EQ(printed, "\n      Tarvo充值\n充值卡号为:" + kShenZhenCardNo +
                         "\n本次的交易金额为:50.00元\n充值前金额为:10.00元\n充值后金额为:60.00元"
                         "\n      充值成功!\n\n\n\n");
  // The requests were not cleared after the balance query, so its three messages lead the list and
  // the eight of the recharge follow.
  EXPECT_EQ(Messages(), (Numbers{"1301", "1305", "1305", "1301", "1305", "1305", "1307", "1309", "1305", "1305",
                                 "1311"}));
  std::string outcome, after;
  for (const auto& request : frontEnd_->Requests())
    if (request.messageNo == "1311") outcome = request.Field("strResult"), after = request.Field("m_afterBlance");
  EXPECT_EQ(outcome, "1");
  // The balance after the load is reported in cents, padded with zeros to eight digits: 60.00
  // becomes 00006000.
  EXPECT_EQ(after, "00006000");
  ExpectWellFormedRequests();
  EXPECT_EQ(bank_->Paid().size(), 1u);
  EXPECT_TRUE(Released());
  EXPECT_EQ(BoxTexts(), std::vector<QString>{});
  EXPECT_EQ(page_->Balance()->text(), QString());
}

// The card refuses the credit of the front-end's load script: the load
// dialog shows the failure, nothing is loaded, everything is released.
TEST_F(ShenZhenRecharge, CreditTheCardRefusesIsShownAsAFailure) {
  // Armed before the recharge starts, since the credit command is sent while
  // RechargeThroughThePage runs. The card answers it with status 6581 and keeps its 1000 cents.
  purse_->FailNext("805200", 0x6581);
  Outcome seen;
  RechargeThroughThePage(QStringLiteral("100"), &seen, "reload-shenzhen-failure");

  EXPECT_EQ(purse_->Balance(), 1000u);
  // The front-end refuses the failed script; its text is shown.
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("卡片数据无效！")});
  // The same eight messages as in a successful recharge: 1311 is sent after a failed load too, and
  // only its result differs.
  EXPECT_EQ(Messages(), (Numbers{"1301", "1305", "1305", "1307", "1309", "1305", "1305", "1311"}));
  EXPECT_EQ(host_->Problems(), Numbers{});
  // The front-end learns that the load did not reach the card.
  std::string outcome;
  for (const auto& request : frontEnd_->Requests())
    if (request.messageNo == "1311") outcome = request.Field("strResult");
  EXPECT_EQ(outcome, "2");
  EXPECT_EQ(seen.result, GbkToQString("充值失败"));
  EXPECT_EQ(seen.balanceAfter, QString());
  EXPECT_EQ(seen.picture, QPoint(37, 243));
  EXPECT_TRUE(Released());
  EXPECT_TRUE(frontEnd_->WaitForNoOpenConnection(std::chrono::seconds(5)));
}

// The front-end has the card locked: the lock script runs on the card and
// the page shows the lock text, whether it queried or recharged.
TEST_F(ShenZhenRecharge, CardTheFrontEndLocksIsRefusedWithTheLockText) {
  // The reply content is taken as a copy, changed in two fields and set again, so the other
  // replies stay as they were.
  frontend_sim::ReplyContent content = frontEnd_->Content();
  content.queryFlags = "002";
  content.lockData = Host::Script("LOCK0", {Host::kSelect3F01, Host::kGetBalance});
  frontEnd_->SetContent(content);
  TypeAmount(QStringLiteral("50"));

  const Numbers lockScript{Host::kSelect3F01, Host::kGetBalance};
  // Requests and commands are cleared in each round, so the second button cannot pass on what the
  // first one caused.
  for (const int button : {int(CDlgRecharge::IDC_QUERY), int(CDlgRecharge::IDC_RECHARGE)}) {
    frontEnd_->ClearRequests();
    terminal_->ClearCommands();
    Driver driver(30000);
    QString failure;
    CloseFailedWait(driver, &failure);
    // The driver must be running before the click, because the click comes back only when the
    // dialog it opened has been closed.
    driver.Start();
    Click(button);
    ASSERT_TRUE(driver.Finished()) << button;

    EXPECT_EQ(failure, GbkToQString("卡片已锁卡，请联系通卡公司！")) << button;
    EXPECT_EQ(Messages(), (Numbers{"1301", "1313", "1305"})) << button;
    const Numbers sent = terminal_->Commands();
    // The two lock commands must appear next to each other and in this order; other commands may
    // come before or after them.
    EXPECT_NE(std::search(sent.begin(), sent.end(), lockScript.begin(), lockScript.end()), sent.end()) << button;
    EXPECT_TRUE(Released()) << button;
    EXPECT_TRUE(frontEnd_->WaitForNoOpenConnection(std::chrono::seconds(5))) << button;
    EXPECT_EQ(page_->Balance()->text(), QString()) << button;
    EXPECT_EQ(page_->CardNo()->text(), QString()) << button;
  }
  EXPECT_EQ(AmountText(), QStringLiteral("50")) << "a failed card read keeps the amount";
  EXPECT_EQ(purse_->Balance(), 1000u);
  EXPECT_EQ(opened_.size(), 0u);
  ExpectWellFormedRequests();
}

// M1 cities that the city chooser offers, of two write variants.
class M1CityRecharge : public RechargeWorld, public testing::WithParamInterface<const char*> {};

TEST_P(M1CityRecharge, CardIsQueriedAndLoadedThroughThePage) {
  const frontend_sim::M1City city = frontend_sim::M1CityOf(GetParam());
  const auto card = frontend_sim::MakeM1CityCard(city, keys_, 1000);
  terminal_->InsertCard(card);
  frontend_sim::ReplyContent content = frontEnd_->Content();
  // 5000 is the 50 yuan typed below, in cents; the two have to be changed together.
  frontend_sim::SetM1CityBlocks(city, keys_, 5000, content);
  frontEnd_->SetContent(content);
  ASSERT_NO_FATAL_FAILURE(ChooseCity(city.city));

  QueryBalance();
  EXPECT_EQ(page_->Balance()->text(), QStringLiteral("10.00"));
  EXPECT_EQ(page_->CardNo()->text(), GbkToQString(city.cardNo));
  EXPECT_TRUE(Released());

  // Leaves only the recharge's own messages for the comparison below, unlike the Shenzhen test,
  // which counts the query in.
  frontEnd_->ClearRequests();
  Outcome seen;
  RechargeThroughThePage(QStringLiteral("50"), &seen, std::string("reload-m1-") + GetParam());
  EXPECT_EQ(card->Value(8), 6000);
  EXPECT_EQ(seen.balanceAfter, GbkToQString("60.00元"));
  EXPECT_EQ(seen.result, GbkToQString("充值成功"));
  // Cities with asksLoad set have one more exchange, a 1305 between 1301 and 1307; the others go
  // straight on to 1307.
  EXPECT_EQ(Messages(), (city.asksLoad ? Numbers{"1301", "1305", "1307", "1309", "1311"}
                                       : Numbers{"1301", "1307", "1309", "1311"}));
  for (const auto& request : frontEnd_->Requests()) {
    for (const auto& problem : request.problems) ADD_FAILURE() << request.messageNo << ": " << problem;
    if (request.messageNo == "1311") {
      EXPECT_EQ(request.Field("strResult"), "1");
    }
  }
  EXPECT_TRUE(Released());
  EXPECT_EQ(BoxTexts(), std::vector<QString>{});
}

// The parameter becomes the end of the test's name, so a new value must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(WriteVariants, M1CityRecharge, testing::Values("W1", "XiaMen"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
