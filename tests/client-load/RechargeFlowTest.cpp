// Recharges of a simulated Chongqing purse card through the recharge page
// and the load dialog, with the real library and every simulated peer.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "CityPurseCards.h"
#include "LoadReceipt.h"
#include "MsgDialog.h"
#include "RechargeWorld.h"
#include "controls/CMyStatic.h"
#include "controls/CPictureEx.h"
#include "controls/GbkString.h"
#include "pages/CDlgReload.h"
#include "protocol/ProtocolSettings.h"
#include "sim/appserver/SimDemoRun.h"
#include "sim/journal/SimLoadJournal.h"
#include "terminal/MyRunTimeError.h"

using namespace client_test;

namespace {

// Adds nothing to the base world and only gives these tests a suite name. The card is not inserted
// by SetUp, so each test picks its own balance or leaves the terminal empty.
class RechargeFlow : public RechargeWorld {};

TEST_F(RechargeFlow, LoadsThePaidAmountOntoTheCardAndPrintsTheReceipt) {
  InsertPurse(1000);
  // The balance query first, as the page asks the user to.
  QueryBalance();
  EXPECT_EQ(page_->Balance()->text(), QStringLiteral("10.00"));
  EXPECT_EQ(page_->Balance()->palette().color(QPalette::WindowText), QColor(255, 133, 0));
  EXPECT_EQ(page_->CardNo()->text(), GbkToQString(sim::kChongqingCardNo));
  EXPECT_TRUE(Released()) << "a balance query releases the terminal itself";
  SaveClientShot(*page_, "recharge-page");

  TypeAmount(QStringLiteral("50"));
  Driver driver(60000);
  // The driver works through its steps in the order they are added, so the payment has to be
  // queued before the end of the load.
  ConfirmPayment(driver);
  Outcome seen;
  std::string printed;
  FinishLoad(driver, &seen, "reload-success", [&](CDlgReload& dialog) { printed = PrintReceipt(dialog); });
  // Started before the click, which returns only after the dialogs it opened are closed; a driver
  // started later would have nothing left to answer.
  driver.Start();
  Click(CDlgRecharge::IDC_RECHARGE);
  ASSERT_TRUE(driver.Finished());

  // In cents: 1000 plus the 5000 paid is 6000.
  EXPECT_EQ(purse_->Balance(), 6000u);
  EXPECT_EQ(seen.balanceAfter, GbkToQString("60.00元"));
  EXPECT_EQ(seen.result, GbkToQString("充值成功"));
  EXPECT_EQ(seen.picture, QPoint(77, 221));
  EXPECT_TRUE(seen.back);
  EXPECT_FALSE(seen.print);
  // The sixteen digits of the card number are followed by four blanks, which the receipt keeps.
  EXPECT_EQ(printed, std::string("\n      Tarvo充值\n充值卡号为:3104000012345678    \n本次的交易金额为:50.00元"
                                 "\n充值前金额为:10.00元\n充值后金额为:60.00元\n      充值成功!\n\n\n\n"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / kReceiptFileName)) << "the library deletes what it printed";

  // Fatal on purpose: the next line reads opened_[0], which must exist.
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_TRUE(opened_[0].startsWith(QStringLiteral("http://127.0.0.1:%1/proxyn/showPayGate.action?").arg(bank_->Port())));
  EXPECT_EQ(bankAnswer_.status, 200);
  EXPECT_EQ(bank_->Paid().size(), 1u);
  // The front-end's e-purse host is switched on in SetUp and records a result for the cryptograms
  // it checked; a failed one names its message and the reason.
  for (const auto& check : frontEnd_->PurseChecks()) EXPECT_TRUE(check.ok) << check.messageNo << ": " << check.detail;
  EXPECT_TRUE(Released());
  EXPECT_EQ(BoxTexts(), std::vector<QString>{});
  // The page keeps the amount and clears the values of the last query.
  EXPECT_EQ(AmountText(), QStringLiteral("50"));
  EXPECT_EQ(page_->Balance()->text(), QString());
  EXPECT_EQ(page_->CardNo()->text(), QString());
}

// As in the demo, where the two peers are programs of their own: the
// front-end, dated by the clock, writes the load to the journal, and the
// server lists it among the trades of its day.
TEST_F(RechargeFlow, LoadReachesTheServersTradesOfItsDayThroughTheJournal) {
  frontEnd_->UseClock(true);
  // Both sides must be linked before the recharge, or the load would be finished without an entry
  // in the journal.
  LinkThroughJournal();
  InsertPurse(1000);
  // The first eight digits are the date. It is taken before and after the recharge, so a run that
  // starts at 23:59 and ends past midnight is skipped and does not fail on a date that changed
  // under way.
  const std::string before = sim::SimLocalTime14().substr(0, 8);
  Outcome seen;
  ASSERT_NO_FATAL_FAILURE(RechargeThroughThePage(QStringLiteral("30"), &seen, "reload-journal"));
  ASSERT_EQ(seen.result, GbkToQString("充值成功"));
  const std::string today = sim::SimLocalTime14().substr(0, 8);
  if (today != before) GTEST_SKIP() << "the day changed during the recharge";
  EXPECT_EQ(g_strWorkDate.Get(), today) << "the front-end's replies carry today's date";

  std::map<int, tagCardTradeList> trades;
  HttpInterface().QueryCardList("CZOS", today, today, trades);
  // Checked first because trades[1] would insert an empty entry if that key were absent; with one
  // entry under another key, the comparisons below fail on empty fields.
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[1].orderid, frontEnd_->LastOrderId());
  EXPECT_EQ(trades[1].yktname, "重庆");
  EXPECT_EQ(trades[1].cardno, "3104000012345678");
  EXPECT_EQ(trades[1].amt, "30.00");
  EXPECT_EQ(trades[1].senddate.substr(0, 8), today);
  // Today's entry has to go, or it could still be in the map when the query for yesterday is
  // expected to bring nothing.
  trades.clear();
  const std::string yesterday = sim::SimDaysBefore(today, 1);
  HttpInterface().QueryCardList("CZOS", yesterday, yesterday, trades);
  EXPECT_TRUE(trades.empty()) << "another day's query leaves it out";
  EXPECT_TRUE(appServer_->Problems().empty());
}

TEST_F(RechargeFlow, BankPageThatDoesNotOpenIsReportedAndThePaymentStillCounts) {
  InsertPurse(1000);
  // The opener in SetUp pays first and returns this flag afterwards, so the page sees a failed
  // opening of an order that is already paid.
  openSucceeds_ = false;  // the order is paid all the same, as from another browser
  TypeAmount(QStringLiteral("10"));
  Driver driver(60000);
  ConfirmPayment(driver);
  Outcome seen;
  FinishLoad(driver, &seen, "reload-after-unopened-page");
  driver.Start();
  Click(CDlgRecharge::IDC_RECHARGE);
  ASSERT_TRUE(driver.Finished());

  ASSERT_EQ(opened_.size(), 1u);
  // The box shows the fixed text followed by the full address, so the user can still open it by
  // hand.
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("无法打开网址") + opened_[0]});
  EXPECT_EQ(seen.result, GbkToQString("充值成功"));
  // 1000 cents plus the 10 yuan typed, 1000 cents, gives 2000.
  EXPECT_EQ(purse_->Balance(), 2000u);
}

TEST_F(RechargeFlow, FailedCardWriteIsShownAsAFailure) {
  InsertPurse(1000);
  // Set before the click, as the credit command goes to the card in the middle of the recharge.
  // The payment is still made; just the write is refused.
  purse_->FailNext("805200", 0x6581);
  TypeAmount(QStringLiteral("30"));
  Driver driver(60000);
  ConfirmPayment(driver);
  Outcome seen;
  FinishLoad(driver, &seen, "reload-failure");
  driver.Start();
  Click(CDlgRecharge::IDC_RECHARGE);
  ASSERT_TRUE(driver.Finished());

  EXPECT_EQ(purse_->Balance(), 1000u);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString(MyRunTimeError(11).what())});
  EXPECT_EQ(seen.result, GbkToQString("充值失败"));
  EXPECT_EQ(seen.balanceAfter, QString()) << "no balance after for a failed load";
  EXPECT_EQ(seen.picture, QPoint(37, 243));
  EXPECT_TRUE(seen.back);
  EXPECT_TRUE(Released());
  // The front-end learns that the load did not reach the card.
  std::string outcome;
  for (const auto& request : frontEnd_->Requests())
    if (request.messageNo == "1311") outcome = request.Field("strResult");
  EXPECT_EQ(outcome, "2");
}

TEST_F(RechargeFlow, CardTakenAwayBeforeTheLoadIsShownAsAFailure) {
  InsertPurse(1000);
  TypeAmount(QStringLiteral("20"));
  Driver driver(60000);
  // Queued ahead of the payment steps, so the card is gone before the payment is confirmed.
  // Returning false makes the driver try again until the bank has the order as paid; by then the
  // page has read the card.
  driver.Then([this] {
    if (bank_->Paid().empty()) return false;
    terminal_->RemoveCard();
    return true;
  });
  ConfirmPayment(driver);
  Outcome seen;
  FinishLoad(driver, &seen, "reload-card-removed");
  driver.Start();
  Click(CDlgRecharge::IDC_RECHARGE);
  ASSERT_TRUE(driver.Finished());

  EXPECT_EQ(purse_->Balance(), 1000u);
  // Only the number of boxes is checked here, not the text.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(seen.result, GbkToQString("充值失败"));
  EXPECT_EQ(seen.balanceAfter, QString());
  EXPECT_TRUE(Released());
}

TEST_F(RechargeFlow, UnpaidOrUnknownBillStopsBeforeTheLoadAndClearsTheAmount) {
  InsertPurse(1000);
  struct Case {
    bool pay;
    sim::AppFault fault;
    const char* shown;
  };
  const Case cases[] = {
      {false, sim::AppFault::None, "银行订单末支付！"},
      // A bill-state answer that is neither paid nor unpaid gets a text of its own.
      {true, sim::AppFault::ErrorCode, "查询银行订单状态失败"},
  };
  // Both rounds use the same page and card. The fault is set anew in each, and the amount must be
  // typed again because the failed round before has emptied it.
  for (const Case& c : cases) {
    payAtBank_ = c.pay;
    appServer_->SetFault(c.fault, "100001");
    TypeAmount(QStringLiteral("50"));
    Driver driver(60000);
    // The payment is confirmed in both cases, even when nothing was paid: the bill's state comes
    // up after that, and the failure then shows in the wait dialog that the next step closes.
    ConfirmPayment(driver);
    QString failure;
    CloseFailedWait(driver, &failure);
    driver.Start();
    Click(CDlgRecharge::IDC_RECHARGE);
    ASSERT_TRUE(driver.Finished());

    EXPECT_EQ(failure, GbkToQString(c.shown));
    EXPECT_EQ(AmountText(), QString());
    EXPECT_TRUE(Released()) << c.shown;
  }
  EXPECT_EQ(purse_->Balance(), 1000u);
  for (const auto& request : frontEnd_->Requests()) EXPECT_NE(request.messageNo, "1309") << "no load was asked for";
}

// The refusal is a message box, which the fixture records in boxes_, so no driver is needed. In
// cents, 99000 plus 2000 is 101000, above the limit of 100000.
TEST_F(RechargeFlow, RefusedLimitReleasesTheTerminal) {
  InsertPurse(99000);  // 990.00 + 20 is above 1000
  TypeAmount(QStringLiteral("20"));
  Click(CDlgRecharge::IDC_RECHARGE);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("充值金额过大，超过卡内最大金额1000元")});
  EXPECT_EQ(AmountText(), QStringLiteral("20"));
  page_.reset();  // waits for the release
  EXPECT_TRUE(Released());
  EXPECT_EQ(opened_.size(), 0u);
}

// No card is inserted. QueryBalance cannot be used, since it counts a failure dialog as a failed
// test; here that dialog is expected and its text is kept.
TEST_F(RechargeFlow, BalanceQueryWithoutACardShowsTheFailureAndNoValues) {
  Driver driver(30000);
  QString failure;
  CloseFailedWait(driver, &failure);
  driver.Start();
  Click(CDlgRecharge::IDC_QUERY);
  ASSERT_TRUE(driver.Finished());
  EXPECT_FALSE(failure.isEmpty());
  EXPECT_EQ(page_->Balance()->text(), QString());
  EXPECT_EQ(page_->CardNo()->text(), QString());
  EXPECT_TRUE(Released());
}

}  // namespace
