// The supplementary recharge page against the simulated application server
// (no terminal: a run's card read fails), and its load dialog with workers of
// the test's own. The runs that load a card are in tests/client-load.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <atomic>

#include "ListPageFixture.h"
#include "MsgDialog.h"
#include "city/CommCity.h"
#include "controls/CMyStatic.h"
#include "controls/CPictureEx.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "pages/DlgBuCZ.h"
#include "pages/DlgBuCZing.h"
#include "platform/sync/Event.h"
#include "sim/appserver/SimListRecords.h"

using namespace client_test;

namespace {

using P = PagedListBase;

// Base order that the tests copy and alter. Its amount is in hundredths: the server's "12345" is
// listed as "123.45", so "5000" here is 50.00.
sim::SimUnfinishedOrder ChongqingOrder() {
  return {"BU000000000000000001", "3104000012345678", "F0000001", "400000", "1123", "0123456789AB",
          "重庆", "1", "写卡失败", "5000", "20240301101500"};
}

// The page is created and shown in the constructor, before any order exists, so a test adds its
// orders first and then calls Query to bring them into the list.
class BuCZPageTest : public ListPageTest {
 protected:
  BuCZPageTest() {
    page_.Create(DlgBuCZ::IDD, nullptr);
    page_.show();
  }
  P& Orders() { return page_.Orders(); }
  CMyListCtrl& List() { return Orders().List(); }
  void Query() { RunQuery([&] { page_.StartQuery(); }); }
  // A double-click as the mouse makes it: a click, then the second press.
  void DoubleClickAt(const QPoint& at) {
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, at);
  }
  QPoint RowCentre(int row) { return List().visualRect(List().model()->index(row, 1)).center(); }
  // The current city, in the application and in the library.
  void UseCity(const CString& name) {
    // These are two separate pieces of state: the application keeps a name, the library an object
    // with the card system's number. Setting just one would leave them disagreeing before a run,
    // and the check that both come back would prove little.
    app_->m_strCityName = name;
    HttpInterface().ChangeCity(name);
  }

  DlgBuCZ page_;
};

TEST_F(BuCZPageTest, ListsEveryUnfinishedOrderInItsColumns) {
  EXPECT_EQ(page_.size(), QSize(838, 566));
  EXPECT_FALSE(GetDlgItem(&page_, DlgBuCZ::IDC_QUERY)->isVisibleTo(&page_));
  EXPECT_EQ(GetDlgItem(&page_, DlgBuCZ::IDC_QUERY)->pos(), QPoint(500, 10));
  auto* title = page_.findChild<CMyStatic*>(QStringLiteral("title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), GbkToQString("补充值查询"));
  EXPECT_EQ(title->pos(), QPoint(65, 5));
  EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(Qt::white));
  // An empty list still counts as one page, numbered 1, with no first or last row number and all
  // four page-button flags false.
  EXPECT_EQ(Shown(Orders()), (ShownPage{"查询到信息:共0行   共1页   当前第1页", 0, {}, {}, {false, false, false, false}}));
  EXPECT_EQ(List().geometry(), QRect(3, 80, 830, 440));

  // Differs from the first order in id, city and amount, so a row filled from the wrong order
  // shows up in the check of the second row below.
  sim::SimUnfinishedOrder shenzhen = ChongqingOrder();
  shenzhen.orderid = "BU000000000000000002";
  shenzhen.cityid = "1755";
  shenzhen.cityname = "深圳";
  shenzhen.amt = "12345";
  accounts_->AddUnfinishedOrder(ChongqingOrder());
  accounts_->AddUnfinishedOrder(shenzhen);
  Query();
  SaveClientShot(page_, "bucz-page");

  ASSERT_EQ(Forms("BCZOS").size(), 1u);
  EXPECT_EQ(FormField(Forms("BCZOS")[0], "startdate"), "");
  EXPECT_EQ(FormField(Forms("BCZOS")[0], "enddate"), "");
  EXPECT_EQ(Shown(Orders()), (ShownPage{"查询到信息:共2行   共1页   当前第1页", 2, "1", "2", {false, false, false, false}}));
  const std::vector<QString> titles = {GbkToQString("序号"),     GbkToQString("系统订单号"),     GbkToQString("卡号"),
                                       GbkToQString("Tarvo终端"), GbkToQString("所在城市"),       GbkToQString("补充值类型名称"),
                                       GbkToQString("补充金额（元）"), GbkToQString("订单时间")};
  const int widths[] = {40, 170, 170, 170, 100, 105, 150, 120};
  ASSERT_EQ(List().columnCount(), 8);
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(List().horizontalHeaderItem(c)->text(), titles[c]) << c;
    EXPECT_EQ(List().columnWidth(c), widths[c]) << c;
  }
  const std::vector<QString> second = {QStringLiteral("2"),        QStringLiteral("BU000000000000000002"),
                                       QStringLiteral("3104000012345678"), QStringLiteral("0123456789AB"),
                                       GbkToQString("深圳"),       GbkToQString("写卡失败"),
                                       QStringLiteral("123.45"),   QStringLiteral("20240301101500")};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(List().GetItemText(1, c), second[c]) << c;
}

TEST_F(BuCZPageTest, PagesOfTwentyTwoOrdersWithTheButtonsUnderTheTitle) {
  // Twenty-three orders are one more than a page holds, so page 1 has rows 1 to 22 and page 2 only
  // row 23.
  for (const auto& order : sim::SimUnfinishedOrders(23, ChongqingOrder())) accounts_->AddUnfinishedOrder(order);
  Query();
  EXPECT_EQ(Shown(Orders()), (ShownPage{"查询到信息:共23行   共2页   当前第1页", 22, "1", "22", {false, false, true, true}}));
  EXPECT_EQ(Orders().PageButton(P::IDC_NEXT_PAGE).pos(), QPoint(160, 65));
  EXPECT_EQ(Orders().PageButton(P::IDC_LAST_PAGE).pos(), QPoint(240, 65));
  Turn(Orders(), P::IDC_LAST_PAGE);
  EXPECT_EQ(Shown(Orders()), (ShownPage{"查询到信息:共23行   共2页   当前第2页", 1, "23", "23", {true, true, false, false}}));
  EXPECT_EQ(List().GetItemText(0, 1), QString::fromStdString(sim::SimUnfinishedOrderId(23)));
  EXPECT_EQ(Orders().PageButton(P::IDC_FIRST_PAGE).pos(), QPoint(10, 65));
  EXPECT_EQ(Orders().PageButton(P::IDC_PREVIOUS_PAGE).pos(), QPoint(80, 65));
}

TEST_F(BuCZPageTest, FailedQueryKeepsTheOrdersAndAnEmptyOneClearsThem) {
  for (const auto& order : sim::SimUnfinishedOrders(3, ChongqingOrder())) accounts_->AddUnfinishedOrder(order);
  Query();
  const ShownPage three = Shown(Orders());
  ASSERT_EQ(three.rows, 3);

  // With this fault the query ends in the signature error; the page must keep both the rows on
  // screen and the result behind them.
  sim_->SetFault(sim::AppFault::WrongEcho);
  EXPECT_EQ(RunFailingQuery([&] { page_.StartQuery(); }), GbkToQString("本地签名验证失败"));
  EXPECT_EQ(Shown(Orders()), three);
  EXPECT_EQ(page_.Orders().Result().size(), 3u);
  // The result is keyed by row number from 1, so 3 is the last order.
  EXPECT_EQ(page_.Orders().Result().at(3).orderid, sim::SimUnfinishedOrderId(3));

  sim_->SetFault(sim::AppFault::None);
  // Completing the orders on the server makes the next query succeed with no rows, which must
  // clear the list where the failed one did not.
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(accounts_->CompleteOrder(sim::SimUnfinishedOrderId(n)));
  Query();
  EXPECT_EQ(Shown(Orders()), (ShownPage{"查询到信息:共0行   共1页   当前第1页", 0, {}, {}, {false, false, false, false}}));
  EXPECT_TRUE(page_.Orders().Result().empty());
}

struct CityCase {
  const char* cityid;
  const char* city;   // the application's city during the run
  const char* yktno;  // the library's card system during the run
};

// Without a terminal the run ends at its card read, with the order's city
// in force; the former city comes back and the list is not queried again.
TEST_F(BuCZPageTest, RunSwitchesToTheOrdersCityAndBackAndBelowTheRowsNothingRuns) {
  // For the id 9999 the run is expected to go on with an empty city name and an empty card-system
  // number, and the former city must still come back.
  const CityCase cases[] = {{"1755", "深圳", "518000"}, {"1123", "重庆", "400000"}, {"9999", "", ""}};
  for (const CityCase& c : cases) {
    SCOPED_TRACE(c.cityid);
    sim::SimUnfinishedOrder order = ChongqingOrder();
    order.cityid = c.cityid;
    accounts_->AddUnfinishedOrder(order);
    Query();
    ASSERT_EQ(List().GetItemCount(), 1);
    UseCity("宁波");
    // Taken before the double-clicks, so a query sent by the run would raise the count compared at
    // the end.
    const std::size_t queries = Forms("BCZOS").size();

    {
      // Below the only row: no run, so no dialog.
      Driver guard(5000);
      // The step keeps returning false while no dialog is open, which is the expected course, so
      // this driver is not asked whether it finished. If a dialog does open, the step records the
      // failure and closes it; otherwise the double-click would stay inside the modal dialog.
      guard.Then([] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return false;
        ADD_FAILURE() << "a dialog opened";
        static_cast<QDialog*>(modal)->done(QDialog::Rejected);
        return true;
      });
      guard.Start();
      DoubleClickAt(QPoint(RowCentre(0).x(), RowCentre(0).y() + 5 * List().rowHeight(0)));
    }

    // The starting value cannot be mistaken for a result: the 9999 case expects empty strings, so
    // empty starting strings would pass even if the driver never read the city.
    std::string cityDuring = "unseen", yktnoDuring = "unseen";
    QString failure;
    Driver driver(30000);
    // Waits until the dialog's cancel button is visible, then reads the city before clicking it:
    // the switch lasts only as long as the run, and after the double-click returns the former city
    // is in force again.
    driver.Then([&] {
      auto* wait = ActiveModal<MsgDialog>();
      QWidget* close = wait ? GetDlgItem(wait, IDCANCEL) : nullptr;
      if (!close || !close->isVisible()) return false;
      cityDuring = app_->m_strCityName;
      yktnoDuring = g_CurrentCity->m_Yktno;
      failure = wait->LineText(1);
      QTest::mouseClick(static_cast<QAbstractButton*>(close), Qt::LeftButton);
      return true;
    });
    // Must start before the double-click, which does not return until the run's dialog is closed;
    // the driver does the closing.
    driver.Start();
    DoubleClickAt(RowCentre(0));
    EXPECT_TRUE(driver.Finished());
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(cityDuring, c.city);
    EXPECT_EQ(yktnoDuring, c.yktno);
    EXPECT_EQ(app_->m_strCityName, "宁波");
    EXPECT_EQ(g_CurrentCity->m_Yktno, "310000");
    EXPECT_EQ(Forms("BCZOS").size(), queries) << "a run that ends at the card read queries nothing";
    // Takes this case's order off the server, so the next case again lists exactly one row.
    ASSERT_TRUE(accounts_->CompleteOrder(order.orderid));
  }
}

// The load dialog with a worker of the test's own. Its captions and values
// are grey, its outcome a darker grey.
const QColor kGrey(109, 107, 102);
const QColor kDarkGrey(63, 64, 64);

// Here the order's amount is already text in yuan. The application's card number has four trailing
// spaces and the order's has none, so the checks can tell which of the two the dialog shows.
class BuCZDialogTest : public ClientAppTest {
 protected:
  BuCZDialogTest() {
    order_.orderid = "BU000000000000000042";
    order_.cardno = "3104000012345678";
    order_.amt = "50.00";
    order_.orderflagname = "写卡失败";
    app_->m_strCardNo = "3104000012345678    ";
    app_->m_dAmount = 50;
    app_->m_dBalance = 10;
  }
  static QString Text(DlgBuCZing& dialog, const char* name) {
    return dialog.findChild<CMyStatic*>(QString::fromLatin1(name))->text();
  }
  static std::vector<QString> Texts(DlgBuCZing& dialog, std::initializer_list<const char*> names) {
    std::vector<QString> texts;
    for (const char* name : names) texts.push_back(Text(dialog, name));
    return texts;
  }
  // The colours the labels `names` draw their texts in.
  static std::vector<QColor> Colours(DlgBuCZing& dialog, std::initializer_list<const char*> names) {
    std::vector<QColor> colours;
    for (const char* name : names)
      colours.push_back(dialog.findChild<CMyStatic*>(QString::fromLatin1(name))->palette().color(QPalette::WindowText));
    return colours;
  }
  static std::vector<QString> Gbk(std::initializer_list<const char*> texts) {
    std::vector<QString> out;
    for (const char* text : texts) out.push_back(GbkToQString(text));
    return out;
  }
  static QWidget* Item(DlgBuCZing& dialog, int id) { return GetDlgItem(&dialog, id); }

  tagBuCZResponse order_;
};

TEST_F(BuCZDialogTest, ShowsTheOrderAndGoesBackWithoutLoading) {
  std::atomic<bool> ran{false};
  auto worker = BeginWorkerThread([&ran] {
    ran = true;
    return 0;
  });
  ASSERT_NE(worker, nullptr);
  DlgBuCZing dialog(worker, order_);
  Driver driver;
  driver.Then([&] {
    // The driver tries the step again as long as it returns false, so the checks begin once
    // DoModal has shown the dialog.
    if (!dialog.isVisible()) return false;
    EXPECT_EQ(dialog.size(), QSize(400, 300));
    EXPECT_EQ(Texts(dialog, {"caption1", "caption2", "caption3", "caption4"}),
              Gbk({"订单号:", "卡  号：", "金  额:", "类  型："}));
    // Before the load the value labels show other things than their names say: cardNo holds the
    // order number, amount the card number, balanceBefore the amount and balanceAfter the type.
    // After the confirm click they hold what they are named for.
    EXPECT_EQ(Texts(dialog, {"cardNo", "amount", "balanceBefore", "balanceAfter", "result"}),
              Gbk({"BU000000000000000042", "3104000012345678", "50.00元", "写卡失败", ""}));
    EXPECT_EQ(Colours(dialog, {"caption1", "caption2", "caption3", "caption4", "cardNo", "amount", "balanceBefore",
                               "balanceAfter", "result"}),
              (std::vector<QColor>{kGrey, kGrey, kGrey, kGrey, kGrey, kGrey, kGrey, kGrey, kDarkGrey}));
    const char* names[] = {"caption1", "cardNo", "caption4", "balanceAfter", "result"};
    const QPoint at[] = {{100, 136}, {180, 136}, {100, 190}, {180, 190}, {180, 220}};
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(dialog.findChild<CMyStatic*>(QString::fromLatin1(names[i]))->pos(), at[i]) << names[i];
    EXPECT_EQ(Item(dialog, DlgBuCZing::IDC_CONFIRM)->geometry().topLeft(), QPoint(115, 254));
    EXPECT_EQ(Item(dialog, DlgBuCZing::IDC_BACK)->geometry().topLeft(), QPoint(215, 254));
    EXPECT_EQ(static_cast<QAbstractButton*>(Item(dialog, DlgBuCZing::IDC_CONFIRM))->text(), GbkToQString("确定补充值"));
    EXPECT_EQ(static_cast<QAbstractButton*>(Item(dialog, DlgBuCZing::IDC_BACK))->text(), GbkToQString("返回"));
    EXPECT_TRUE(Item(dialog, DlgBuCZing::IDC_CONFIRM)->isVisible());
    auto* picture = static_cast<CPictureEx*>(Item(dialog, DlgBuCZing::IDC_PICTURE));
    EXPECT_EQ(picture->pos(), QPoint(77, 221));
    EXPECT_TRUE(picture->IsPlaying());
    EXPECT_FALSE(dialog.findChild<QTimer*>(QStringLiteral("timer2"))->isActive());
    // Neither Escape nor a close request ends it.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(static_cast<QAbstractButton*>(Item(dialog, DlgBuCZing::IDC_BACK)), Qt::LeftButton);
    return true;
  });
  driver.Start();
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(driver.Finished());
  // DoModal returns IDOK for leaving with the back button too, so LoadStarted is what tells a load
  // from a plain return.
  EXPECT_FALSE(dialog.LoadStarted());
  worker.reset();  // the dialog still holds it
  // BeginWorkerThread hands over a worker that has not begun its function; confirming the load
  // sets it going, and leaving the dialog must not.
  EXPECT_FALSE(ran);
}

// The texts are GBK bytes, converted when they are compared. The entries of boxes are bare
// pointers, so the strings behind them must outlive the case.
struct OutcomeCase {
  bool succeeds;
  std::vector<const char*> values;  // cardNo, amount, balanceBefore, balanceAfter, result
  QPoint picture;
  std::vector<const char*> boxes;
};

TEST_F(BuCZDialogTest, ConfirmedLoadShowsItsProgressThenItsOutcome) {
  HttpInterface().ChangeCity("重庆");
  // Taken from the exception itself, so the expected box follows the text for code 11. It is
  // declared before the cases because the second one keeps a pointer into it.
  const std::string failure = MyRunTimeError(11).what();
  const OutcomeCase cases[] = {
      {true, {"3104000012345678    ", "50.00元", "10.00元", "60.00元", "充值成功"}, {77, 221}, {}},
      {false, {"3104000012345678    ", "50.00元", "10.00元", "", "充值失败"}, {37, 243}, {failure.c_str()}},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.succeeds);
    boxes_.clear();
    // A leftover that must not appear in a box: the failed case expects the text of the new error
    // alone.
    app_->m_strLastError = "an older text";
    // Hundredths again: "00006000" is shown as "60.00元", which equals the balance of 10 plus the
    // amount of 50. The failed case sets it too and still expects the field blank.
    g_CurrentCity->m_afterBlance = "00006000";
    // Holds the worker back after the confirm click, so the loading state can be checked before an
    // outcome can replace it.
    platform::Event gate;
    auto worker = BeginWorkerThread([&gate, &c] {
      gate.Wait();
      return RunWorkerCall(
          [&c](HttpInterface&) {
            if (!c.succeeds) throw MyRunTimeError(11);
          },
          true);
    });
    ASSERT_NE(worker, nullptr);
    DlgBuCZing dialog(worker, order_);
    Driver driver;
    driver
        .Then([&] {
          if (!dialog.isVisible()) return false;
          QTest::mouseClick(static_cast<QAbstractButton*>(Item(dialog, DlgBuCZing::IDC_CONFIRM)), Qt::LeftButton);
          // Loading: no buttons, the card's values under the load captions.
          EXPECT_TRUE(dialog.LoadStarted());
          EXPECT_FALSE(Item(dialog, DlgBuCZing::IDC_CONFIRM)->isVisible());
          EXPECT_FALSE(Item(dialog, DlgBuCZing::IDC_BACK)->isVisible());
          EXPECT_EQ(Texts(dialog, {"caption1", "caption2", "caption3", "caption4"}),
                    Gbk({"充值卡号为：", "交易金额为：", "交易前金额：", "交易后金额："}));
          EXPECT_EQ(Texts(dialog, {"cardNo", "amount", "balanceBefore", "balanceAfter", "result"}),
                    Gbk({"3104000012345678    ", "50.00元", "10.00元", "", ""}));
          EXPECT_EQ(Colours(dialog, {"caption1", "caption2", "caption3", "caption4"}),
                    (std::vector<QColor>{kGrey, kGrey, kGrey, kGrey}));
          EXPECT_EQ(dialog.findChild<QTimer*>(QStringLiteral("timer2"))->interval(), 150);
          // Opened only after the last check of the loading state; from here on the worker may
          // finish at any moment.
          gate.Set();
          return true;
        })
        .Then([&] { return Item(dialog, DlgBuCZing::IDC_BACK)->isVisible(); })
        .Then([&] {
          std::vector<QString> values;
          for (const char* v : c.values) values.push_back(GbkToQString(v));
          EXPECT_EQ(Texts(dialog, {"cardNo", "amount", "balanceBefore", "balanceAfter", "result"}), values);
          EXPECT_EQ(Colours(dialog, {"caption4", "balanceAfter", "result"}),
                    (std::vector<QColor>{kGrey, kGrey, kDarkGrey}));
          EXPECT_EQ(Item(dialog, DlgBuCZing::IDC_PICTURE)->pos(), c.picture);
          EXPECT_FALSE(static_cast<CPictureEx*>(Item(dialog, DlgBuCZing::IDC_PICTURE))->IsGIF());
          // Confirm stays hidden after a failure as well, so a failed load cannot be repeated from
          // the same dialog.
          EXPECT_FALSE(Item(dialog, DlgBuCZing::IDC_CONFIRM)->isVisible());
          EXPECT_EQ(Item(dialog, DlgBuCZing::IDC_BACK)->geometry().topLeft(), QPoint(215, 254));
          std::vector<QString> boxes;
          for (const char* b : c.boxes) boxes.push_back(GbkToQString(b));
          EXPECT_EQ(BoxTexts(), boxes);
          QTest::mouseClick(static_cast<QAbstractButton*>(Item(dialog, DlgBuCZing::IDC_BACK)), Qt::LeftButton);
          return true;
        });
    driver.Start();
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(driver.Finished());
  }
}

}  // namespace
