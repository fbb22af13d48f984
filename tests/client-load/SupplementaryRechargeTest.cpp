// Supplementary recharges through the supplementary recharge page with the
// real library and every simulated peer: an unfinished paid order of the card
// in the terminal (one the server had, or one paid in the run whose load
// never reached the card) is listed, double-clicked, confirmed and loaded;
// the front-end's completion drops it from the server's next answer, and the
// city in force before the run comes back.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <map>
#include <memory>

#include "CityPurseCards.h"
#include "MsgDialog.h"
#include "RechargeWorld.h"
#include "ShenZhenHost.h"
#include "city/CommCity.h"
#include "controls/CMyStatic.h"
#include "controls/GbkString.h"
#include "pages/DlgBuCZ.h"
#include "pages/DlgBuCZing.h"
#include "platform/fs/AppFolder.h"
#include "sim/appserver/SimDemoRun.h"
#include "sim/journal/SimLoadJournal.h"
#include "terminal/MyRunTimeError.h"

using namespace client_test;

namespace {

using Numbers = std::vector<std::string>;

class SupplementaryRecharge : public RechargeWorld {
 protected:
  void SetUp() override {
    RechargeWorld::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The front-end tells the server of each completed order, as the
    // operator's systems do.
    frontEnd_->SetOrderCompletedHook(
        [accounts = accounts_.get()](const std::string& orderId) { accounts->CompleteOrder(orderId); });
    buCZ_ = std::make_unique<DlgBuCZ>();
    buCZ_->Create(DlgBuCZ::IDD, nullptr);
    buCZ_->show();
  }

  void TearDown() override {
    if (frontEnd_) frontEnd_->SetOrderCompletedHook({});
    buCZ_.reset();
    RechargeWorld::TearDown();
  }

  // An unfinished order of the Chongqing purse card, 50 yuan.
  sim::SimUnfinishedOrder ChongqingOrder() const {
    return {"BU000000000000000001", "3104000012345678", "F0000001", "400000", "1123", kTerminalId,
            "重庆", "1", "写卡失败", "5000", "20240301101500"};
  }

  // The application's and the library's city before a run; cfg.xml is
  // written with it, and its bytes kept.
  void UseCity(const CString& name) {
    app_->m_strCityName = name;
    HttpInterface().ChangeCity(name);
    app_->SaveCfgXml();
    ASSERT_TRUE(platform::ReadWholeFile(folder_ / "cfg.xml", cfg_));
  }
  std::string CfgXml() const {
    std::string xml;
    EXPECT_TRUE(platform::ReadWholeFile(folder_ / "cfg.xml", xml));
    return xml;
  }

  // Queries the page; a failure fails the test.
  void QueryOrders() {
    Driver guard(30000);
    guard.Then([] {
      auto* wait = ActiveModal<MsgDialog>();
      QWidget* close = wait ? GetDlgItem(wait, IDCANCEL) : nullptr;
      if (!close || !close->isVisible()) return false;
      ADD_FAILURE() << "a step failed: " << wait->LineText(1).toStdString();
      QTest::mouseClick(static_cast<QAbstractButton*>(close), Qt::LeftButton);
      return true;
    });
    guard.Start();
    buCZ_->StartQuery();
  }
  int BCZOSQueries() const {
    int count = 0;
    for (const auto& request : appServer_->Requests())
      count += request.body.find("requestype=BCZOS&") == 0 ? 1 : 0;
    return count;
  }
  CMyListCtrl& Orders() { return buCZ_->Orders().List(); }

  // What the load dialog shows: values, then captions.
  struct Seen {
    std::vector<QString> values;
    std::vector<QString> captions;
    QPoint picture;
    bool confirm = false, back = false;
  };
  static Seen Look(DlgBuCZing& dialog) {
    Seen seen;
    for (const char* name : {"cardNo", "amount", "balanceBefore", "balanceAfter", "result"})
      seen.values.push_back(dialog.findChild<CMyStatic*>(QString::fromLatin1(name))->text());
    for (const char* name : {"caption1", "caption2", "caption3", "caption4"})
      seen.captions.push_back(dialog.findChild<CMyStatic*>(QString::fromLatin1(name))->text());
    seen.picture = GetDlgItem(&dialog, DlgBuCZing::IDC_PICTURE)->pos();
    seen.confirm = GetDlgItem(&dialog, DlgBuCZing::IDC_CONFIRM)->isVisible();
    seen.back = GetDlgItem(&dialog, DlgBuCZing::IDC_BACK)->isVisible();
    return seen;
  }
  static std::vector<QString> Gbk(std::initializer_list<const char*> texts) {
    std::vector<QString> out;
    for (const char* text : texts) out.push_back(GbkToQString(text));
    return out;
  }

  // Double-clicks the first order. With `confirm` the load dialog's order is
  // noted in `before`, the load confirmed and its end noted in `after`;
  // without, the dialog goes back at once. `shots` names the screenshots.
  void RunFirstOrder(bool confirm, Seen* before, Seen* after, const std::string& shots = {}) {
    Driver driver(60000);
    driver.Then([=] {
      auto* wait = ActiveModal<MsgDialog>();
      if (QWidget* close = wait ? GetDlgItem(wait, IDCANCEL) : nullptr; close && close->isVisible()) {
        ADD_FAILURE() << "a step failed: " << wait->LineText(1).toStdString();
        QTest::mouseClick(static_cast<QAbstractButton*>(close), Qt::LeftButton);
        return false;
      }
      auto* dialog = ActiveModal<DlgBuCZing>();
      if (!dialog || !dialog->isVisible()) return false;
      *before = Look(*dialog);
      if (!shots.empty()) SaveClientShot(*dialog, shots + "-order");
      const int button = confirm ? DlgBuCZing::IDC_CONFIRM : DlgBuCZing::IDC_BACK;
      QTest::mouseClick(static_cast<QAbstractButton*>(GetDlgItem(dialog, button)), Qt::LeftButton);
      return true;
    });
    if (confirm) {
      driver.Then([=] {
        auto* dialog = ActiveModal<DlgBuCZing>();
        QWidget* back = dialog ? GetDlgItem(dialog, DlgBuCZing::IDC_BACK) : nullptr;
        if (!back || !back->isVisible()) return false;
        *after = Look(*dialog);
        if (!shots.empty()) SaveClientShot(*dialog, shots + "-outcome");
        QTest::mouseClick(static_cast<QAbstractButton*>(back), Qt::LeftButton);
        return true;
      });
    }
    driver.Start();
    DoubleClickFirstOrder();
    EXPECT_TRUE(driver.Finished());
  }
  void DoubleClickFirstOrder() {
    const QPoint at = Orders().visualRect(Orders().model()->index(0, 1)).center();
    QTest::mouseClick(Orders().viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(Orders().viewport(), Qt::LeftButton, {}, at);
  }

  // The messages from the run's card query on (a result record an earlier
  // load left behind is delivered before it).
  Numbers RunMessages() const {
    const Numbers all = Messages();
    return Numbers(std::find(all.begin(), all.end(), "1301"), all.end());
  }
  void ExpectWellFormedRequests() const {
    for (const auto& request : frontEnd_->Requests())
      for (const auto& problem : request.problems) ADD_FAILURE() << request.messageNo << ": " << problem;
  }
  std::string LastField(const std::string& messageNo, const std::string& field) const {
    std::string value;
    for (const auto& request : frontEnd_->Requests())
      if (request.messageNo == messageNo) value = request.Field(field);
    return value;
  }

  std::unique_ptr<DlgBuCZ> buCZ_;
  std::string cfg_;
};

TEST_F(SupplementaryRecharge, OrderIsLoadedOntoTheCardAndLeavesTheList) {
  InsertPurse(1000);
  accounts_->AddUnfinishedOrder(ChongqingOrder());
  ASSERT_NO_FATAL_FAILURE(UseCity("宁波"));
  QueryOrders();
  ASSERT_EQ(Orders().GetItemCount(), 1);
  EXPECT_EQ(Orders().GetItemText(0, 1), QStringLiteral("BU000000000000000001"));
  SaveClientShot(*buCZ_, "bucz-list");

  Seen before, after;
  RunFirstOrder(true, &before, &after, "bucz");

  EXPECT_EQ(before.captions, Gbk({"订单号:", "卡  号：", "金  额:", "类  型："}));
  EXPECT_EQ(before.values, Gbk({"BU000000000000000001", "3104000012345678", "50.00元", "写卡失败", ""}));
  EXPECT_TRUE(before.confirm);
  EXPECT_TRUE(before.back);
  EXPECT_EQ(after.captions, Gbk({"充值卡号为：", "交易金额为：", "交易前金额：", "交易后金额："}));
  EXPECT_EQ(after.values, Gbk({sim::kChongqingCardNo, "50.00元", "10.00元", "60.00元", "充值成功"}));
  EXPECT_EQ(after.picture, QPoint(77, 221));
  EXPECT_FALSE(after.confirm);
  EXPECT_TRUE(after.back);

  EXPECT_EQ(purse_->Balance(), 6000u);
  EXPECT_EQ(RunMessages(), (Numbers{"1301", "1307", "1309", "1311"}));
  EXPECT_EQ(LastField("1307", "m_Action"), "8");
  EXPECT_EQ(LastField("1307", "R3"), "BU000000000000000001");
  EXPECT_EQ(LastField("1311", "strResult"), "1");
  ExpectWellFormedRequests();
  EXPECT_TRUE(Released());
  EXPECT_EQ(BoxTexts(), std::vector<QString>{});

  // Queried again: the completed order is gone.
  EXPECT_EQ(BCZOSQueries(), 2);
  EXPECT_EQ(Orders().GetItemCount(), 0);
  EXPECT_TRUE(accounts_->UnfinishedOrderIds().empty());
  // The former city is back in the client and the library, cfg.xml untouched.
  EXPECT_EQ(app_->m_strCityName, "宁波");
  EXPECT_EQ(g_CurrentCity->m_Yktno, "310000");
  EXPECT_EQ(CfgXml(), cfg_);
}

// The demo's order, completed with the front-end telling the server both
// ways (the completion at once, the load through the journal as in the
// demo): the server's next list leaves the order out and its trades of the
// day show the load once.
TEST_F(SupplementaryRecharge, DemoOrderCompletedThroughTheJournalLeavesTheListAndJoinsTheTrades) {
  LinkThroughJournal();
  const std::string today = sim::SimLocalTime14().substr(0, 8);
  accounts_->AddUnfinishedOrder(sim::SimDemoUnfinishedOrder(kTerminalId, today));
  InsertPurse(1000);
  ASSERT_NO_FATAL_FAILURE(UseCity("重庆"));
  QueryOrders();
  ASSERT_EQ(Orders().GetItemCount(), 1);

  Seen before, after;
  RunFirstOrder(true, &before, &after);

  EXPECT_EQ(after.values, Gbk({sim::kChongqingCardNo, "20.00元", "10.00元", "30.00元", "充值成功"}));
  EXPECT_EQ(purse_->Balance(), 3000u);
  EXPECT_EQ(Orders().GetItemCount(), 0) << "the list queried after the load";
  EXPECT_TRUE(accounts_->UnfinishedOrderIds().empty());
  std::map<int, tagCardTradeList> trades;
  const std::string end = sim::SimLocalTime14().substr(0, 8);
  HttpInterface().QueryCardList("CZOS", today, end, trades);
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[1].orderid, "BU000000000000000001") << "the order completed";
  EXPECT_EQ(trades[1].amt, "20.00");
  EXPECT_EQ(trades[1].cardno, "3104000012345678");
}

// An order paid in the run whose load found the front-end gone: the money
// is not lost. The server lists the order in 补充值 (the front-end still
// down), completing it loads the card once and moves the order to 交易记录
// with its points, and it cannot be completed a second time.
TEST_F(SupplementaryRecharge, PaidOrderWhoseLoadFoundTheFrontEndDownIsListedThenCompletedOnce) {
  LinkThroughJournal();
  InsertPurse(1000);
  const std::string today = sim::SimLocalTime14().substr(0, 8);
  ASSERT_NO_FATAL_FAILURE(UseCity("重庆"));
  // Down once it has handed out the order: the bank takes the payment, the
  // load finds nobody.
  frontEnd_->GoDownAfter("1307");
  Outcome failed;
  ASSERT_NO_FATAL_FAILURE(RechargeThroughThePage(QStringLiteral("30"), &failed, "reload-front-end-down"));
  const std::string paid = frontEnd_->LastOrderId();
  EXPECT_EQ(failed.result, GbkToQString("充值失败"));
  EXPECT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(purse_->Balance(), 1000u);
  EXPECT_EQ(bank_->Paid(), (std::map<std::string, std::string>{{paid, "3000"}}));

  std::map<int, tagBuCZResponse> listed;
  HttpInterface().QueryBuCZ("", "", listed);
  QueryOrders();
  ASSERT_EQ(Orders().GetItemCount(), 1);
  std::vector<QString> row;
  for (int column = 1; column <= 7; ++column) row.push_back(Orders().GetItemText(0, column));
  EXPECT_EQ(row, (std::vector<QString>{QString::fromStdString(paid), QStringLiteral("3104000012345678"),
                                       QString::fromLatin1(kTerminalId), GbkToQString("重庆"),
                                       GbkToQString("写卡失败"), QStringLiteral("30.00"), row.back()}));
  EXPECT_TRUE(row.back().startsWith(QString::fromStdString(today))) << row.back().toStdString();
  SaveClientShot(*buCZ_, "bucz-paid-not-loaded");

  frontEnd_->ComeBack();
  boxes_.clear();
  Seen before, after;
  RunFirstOrder(true, &before, &after);
  EXPECT_EQ(before.values, Gbk({paid.c_str(), "3104000012345678", "30.00元", "写卡失败", ""}));
  EXPECT_EQ(after.values, Gbk({sim::kChongqingCardNo, "30.00元", "10.00元", "40.00元", "充值成功"}));
  EXPECT_EQ(purse_->Balance(), 4000u);
  EXPECT_EQ(LastField("1307", "m_Action"), "8");
  EXPECT_EQ(LastField("1307", "R3"), paid);
  EXPECT_EQ(Orders().GetItemCount(), 0) << "the list queried after the load";
  EXPECT_EQ(BoxTexts(), std::vector<QString>{});

  const std::string end = sim::SimLocalTime14().substr(0, 8);
  std::map<int, tagCardTradeList> trades;
  HttpInterface().QueryCardList("CZOS", today, end, trades);
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[1].orderid, paid);
  EXPECT_EQ(trades[1].amt, "30.00");
  std::string total;
  std::map<int, tagPointValue> points;
  HttpInterface().QueryPointValueList(total, points);
  EXPECT_EQ(total, "30");
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[1].orderid, paid);

  // The list the page showed before is stale now: completing the order
  // again is refused, and the card keeps what it has.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[1].orderid, paid);
  CString cardNo;
  double balance = 0;
  HttpInterface().ReadCardInfo(cardNo, balance, "4", 30);
  try {
    HttpInterface().ReloadDebit("4", 30, listed[1]);
    ADD_FAILURE() << "the order was completed twice";
  } catch (const MyRunTimeError& error) {
    EXPECT_STREQ(error.what(), "订单不存在或者非法订单！");
  }
  HttpInterface().DisConnectServer();
  EXPECT_EQ(purse_->Balance(), 4000u);
  EXPECT_TRUE(Released());
  sim::SimLoadJournal journal(JournalFile());
  int loads = 0;
  for (const sim::SimJournalEntry& entry : journal.ReadNew())
    loads += entry.kind == sim::SimJournalEntry::Kind::Load ? 1 : 0;
  EXPECT_EQ(loads, 1);
  ExpectWellFormedRequests();
}

TEST_F(SupplementaryRecharge, RefusedCardWriteShowsTheFailureAndKeepsTheOrder) {
  InsertPurse(1000);
  purse_->FailNext("805200", 0x6581);
  accounts_->AddUnfinishedOrder(ChongqingOrder());
  ASSERT_NO_FATAL_FAILURE(UseCity("重庆"));
  QueryOrders();

  Seen before, after;
  RunFirstOrder(true, &before, &after);

  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString(MyRunTimeError(11).what())});
  EXPECT_EQ(after.values, Gbk({sim::kChongqingCardNo, "50.00元", "10.00元", "", "充值失败"}));
  EXPECT_EQ(after.picture, QPoint(37, 243));
  EXPECT_EQ(purse_->Balance(), 1000u);
  EXPECT_EQ(LastField("1311", "strResult"), "2");
  EXPECT_TRUE(Released());
  EXPECT_EQ(BCZOSQueries(), 2);
  EXPECT_EQ(Orders().GetItemCount(), 1) << "the order is still unfinished";
  EXPECT_EQ(accounts_->UnfinishedOrderIds(), Numbers{"BU000000000000000001"});
  EXPECT_EQ(app_->m_strCityName, "重庆");
}

TEST_F(SupplementaryRecharge, BackBeforeTheConfirmationLoadsNothingAndReleasesTheTerminal) {
  InsertPurse(1000);
  accounts_->AddUnfinishedOrder(ChongqingOrder());
  ASSERT_NO_FATAL_FAILURE(UseCity("宁波"));
  QueryOrders();

  Seen before, after;
  RunFirstOrder(false, &before, &after);

  EXPECT_EQ(before.values, Gbk({"BU000000000000000001", "3104000012345678", "50.00元", "写卡失败", ""}));
  EXPECT_EQ(purse_->Balance(), 1000u);
  const Numbers messages = Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "1309"), 0);
  EXPECT_TRUE(Released()) << "the card was read for a load that never came";
  EXPECT_EQ(BCZOSQueries(), 2) << "the list is queried again";
  EXPECT_EQ(Orders().GetItemCount(), 1);
  EXPECT_EQ(app_->m_strCityName, "宁波");
  EXPECT_EQ(g_CurrentCity->m_Yktno, "310000");
  EXPECT_EQ(CfgXml(), cfg_);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{});
}

struct LimitCase {
  const char* name;
  bool shaoxing;     // the card and the order are of Shaoxing, else Chongqing
  std::uint32_t balance;  // cents
  const char* amount;     // cents, as the order carries it
  const char* refusal;
};

// The limits of the order's city apply, whatever city was in force before.
TEST_F(SupplementaryRecharge, LimitsOfTheOrdersCityRefuseBeforeTheLoadDialog) {
  const LimitCase cases[] = {
      {"shaoxing over 500", true, 45000, "6000", "充值金额过大，超过卡内最大金额500元"},
      {"over 1000", false, 99000, "2000", "充值金额过大，超过卡内最大金额1000元"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    purse_ = c.shaoxing ? sim::MakeShaoxingPurse(keys_, c.balance) : sim::MakeChongqingPurse(keys_, c.balance);
    terminal_->InsertCard(purse_);
    sim::SimUnfinishedOrder order = ChongqingOrder();
    if (c.shaoxing) {
      order.cityid = "1575";
      order.cityname = "绍兴";
      order.cardno = "3120000087654321";
    }
    order.amt = c.amount;
    accounts_->AddUnfinishedOrder(order);
    ASSERT_NO_FATAL_FAILURE(UseCity("重庆"));
    QueryOrders();
    boxes_.clear();
    frontEnd_->ClearRequests();
    const int queries = BCZOSQueries();

    Driver guard(60000);
    guard.Then([] {
      auto* wait = ActiveModal<MsgDialog>();
      if (QWidget* close = wait ? GetDlgItem(wait, IDCANCEL) : nullptr; close && close->isVisible()) {
        ADD_FAILURE() << "a step failed: " << wait->LineText(1).toStdString();
        QTest::mouseClick(static_cast<QAbstractButton*>(close), Qt::LeftButton);
        return true;
      }
      auto* dialog = ActiveModal<DlgBuCZing>();
      if (!dialog) return false;
      ADD_FAILURE() << "the load dialog opened";
      dialog->EndDialog(IDOK);
      return true;
    });
    guard.Start();
    DoubleClickFirstOrder();

    EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString(c.refusal)});
    EXPECT_EQ(purse_->Balance(), c.balance);
    const Numbers messages = Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "1307"), 0) << "no load was asked for";
    EXPECT_TRUE(Released());
    EXPECT_EQ(BCZOSQueries(), queries) << "a refused run ends without a new query";
    EXPECT_EQ(app_->m_strCityName, "重庆");
    EXPECT_EQ(g_CurrentCity->m_Yktno, "400000");
    ASSERT_TRUE(accounts_->CompleteOrder(order.orderid));
  }
}

// A Shenzhen order completes through the front-end's scripts.
class ShenZhenSupplementaryRecharge : public SupplementaryRecharge {
 protected:
  using Host = frontend_sim::ShenZhenHost;

  void SetUp() override {
    SupplementaryRecharge::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    frontEnd_->SetPurseHost(false);
    Host::Attach(*frontEnd_, host_);
    purse_ = sim::MakeShenZhenPurse(keys_, 1000);
    terminal_->InsertCard(purse_);
  }
  void TearDown() override {
    if (frontEnd_) frontEnd_->SetReplyHook({});
    SupplementaryRecharge::TearDown();
  }

  std::shared_ptr<Host> host_ = std::make_shared<Host>(keys_);
};

TEST_F(ShenZhenSupplementaryRecharge, OrderIsLoadedByTheScriptsAndTheCityComesBack) {
  sim::SimUnfinishedOrder order = ChongqingOrder();
  order.orderid = "BU000000000000000755";
  order.cityid = "1755";
  order.cityname = "深圳";
  order.cardno = Host::kCardNo;
  order.yktid = "518000";
  accounts_->AddUnfinishedOrder(order);
  ASSERT_NO_FATAL_FAILURE(UseCity("重庆"));
  QueryOrders();

  Seen before, after;
  RunFirstOrder(true, &before, &after, "bucz-shenzhen");

  const std::string cardNo = std::string(Host::kCardNo) + std::string(11, ' ');
  EXPECT_EQ(after.values, Gbk({cardNo.c_str(), "50.00元", "10.00元", "60.00元", "充值成功"}));
  EXPECT_EQ(purse_->Balance(), 6000u);
  EXPECT_EQ(LastField("1307", "m_Action"), "8");
  EXPECT_EQ(LastField("1311", "strResult"), "1");
  ExpectWellFormedRequests();
  EXPECT_EQ(host_->Problems(), Numbers{});
  EXPECT_TRUE(Released());
  EXPECT_EQ(BoxTexts(), std::vector<QString>{});
  EXPECT_EQ(Orders().GetItemCount(), 0);
  EXPECT_EQ(app_->m_strCityName, "重庆");
  EXPECT_EQ(g_CurrentCity->m_Yktno, "400000");
  EXPECT_EQ(CfgXml(), cfg_);
}

}  // namespace
