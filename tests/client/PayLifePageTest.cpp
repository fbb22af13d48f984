// The bill-payment records page against the simulated application server:
// fifteen columns in the shared paged list, a range of any length sent as
// two "%Y%m%d" dates, the order check on the pickers, and a failed query
// that leaves what the page shows alone. Its export is in SheetExportTest.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QtTest/QTest>

#include "ListPageFixture.h"
#include "controls/CAdvTime.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "pages/CDlgPayLife.h"
#include "sim/appserver/SimListRecords.h"

using namespace client_test;

namespace {

using P = PagedListBase;

class PayLifePageTest : public ListPageTest {
 protected:
  PayLifePageTest() {
    page_.Create(CDlgPayLife::IDD, nullptr);
    page_.show();
  }
  QWidget* Item(int id) const { return GetDlgItem(&page_, id); }
  P& Orders() { return page_.Records(); }
  void ClickQuery() { QTest::mouseClick(static_cast<QAbstractButton*>(Item(CDlgPayLife::IDC_QUERY)), Qt::LeftButton); }
  // The click is passed as a callback for RunQuery to run. Tests read the list straight after this
  // returns, so they rely on the answer having been handled by then.
  void Query() { RunQuery([&] { ClickQuery(); }); }
  // Both ends get the same time of day, so equal dates give equal moments and a one-day range
  // isn't refused because of its hours.
  void SetRange(const QDate& start, const QDate& end) {
    static_cast<CAdvTime*>(Item(CDlgPayLife::IDC_START))->setDateTime(QDateTime(start, QTime(10, 0)));
    static_cast<CAdvTime*>(Item(CDlgPayLife::IDC_END))->setDateTime(QDateTime(end, QTime(10, 0)));
  }
  bool ExportShown() const { return Item(CDlgPayLife::IDC_EXPORT)->isVisibleTo(&page_); }

  CDlgPayLife page_;
};

TEST_F(PayLifePageTest, StartsEmptyWithFifteenColumnsAndNoChoiceOfRequest) {
  EXPECT_EQ(page_.size(), QSize(838, 566));
  // An empty list still counts as one page. The four flags stand for the first, previous, next and
  // last page buttons, all off as there is nowhere to turn.
  EXPECT_EQ(Shown(Orders()), (ShownPage{"查询到信息:共0行   共1页   当前第1页", 0, {}, {}, {false, false, false, false}}));
  EXPECT_FALSE(ExportShown());
  EXPECT_EQ(Item(CDlgPayLife::IDC_QUERY)->pos(), QPoint(500, 10));
  EXPECT_TRUE(Item(CDlgPayLife::IDC_QUERY)->isVisibleTo(&page_));
  EXPECT_EQ(Item(CDlgPayLife::IDC_EXPORT)->pos(), QPoint(320, 48));
  EXPECT_EQ(static_cast<QAbstractButton*>(Item(CDlgPayLife::IDC_EXPORT))->text(), GbkToQString("导出"));
  EXPECT_EQ(Item(1007), nullptr);
  EXPECT_EQ(Item(1008), nullptr);
  EXPECT_EQ(Item(P::IDC_LIST)->geometry(), QRect(3, 80, 830, 440));
  EXPECT_EQ(Orders().Status().pos(), QPoint(10, 540));
  const int ids[] = {P::IDC_FIRST_PAGE, P::IDC_PREVIOUS_PAGE, P::IDC_NEXT_PAGE, P::IDC_LAST_PAGE};
  const QPoint buttons[] = {{10, 48}, {80, 48}, {160, 48}, {240, 48}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Item(ids[i])->pos(), buttons[i]) << ids[i];
  for (const int id : {int(CDlgPayLife::IDC_START), int(CDlgPayLife::IDC_END)}) {
    auto* picker = static_cast<CAdvTime*>(Item(id));
    EXPECT_EQ(picker->displayFormat(), QStringLiteral("yyyy-MM-dd")) << id;
    EXPECT_EQ(picker->date(), QDate::currentDate()) << id;
  }

  const char* titles[] = {"序号",     "系统订单号", "欠费金额（元）", "缴费金额（元）", "余额（元）",
                          "缴费类型", "缴费地区",   "客户姓名",       "客户编号",       "收费单位",
                          "下单时间", "交易完成日期", "交易类型",     "订单状态",       "错误代码"};
  const int widths[] = {40, 170, 170, 100, 140, 105, 150, 120, 120, 120, 120, 120, 120, 120, 120};
  CMyListCtrl& list = Orders().List();
  // Must hold before the loop: horizontalHeaderItem returns null for a column that is missing, and
  // titles and widths are both indexed by column.
  ASSERT_EQ(list.columnCount(), 15);
  for (int c = 0; c < 15; ++c) {
    EXPECT_EQ(list.horizontalHeaderItem(c)->text(), GbkToQString(titles[c])) << c;
    EXPECT_EQ(list.columnWidth(c), widths[c]) << c;
  }
}

TEST_F(PayLifePageTest, RowsShowTheOrdersFieldsDecodedAndInYuan) {
  accounts_->SetList("SHJFOS", sim::SimPayLifeOrders(2));
  Query();
  SaveClientShot(page_, "paylife-page");
  // The second of two orders, at row index 1, so its number column reads 2 and a row that merely
  // repeated the first order would be noticed.
  const char* second[] = {"2",        "JF000000000000000002", "2.00",     "2.00",     "0.00",
                          "电费",     "重庆",                 "张三",     "BK2",      "重庆电力",
                          "20240301101500", "20240301",       "缴费",     "成功",     "0000"};
  for (int c = 0; c < 15; ++c) EXPECT_EQ(Orders().List().GetItemText(1, c), GbkToQString(second[c])) << c;
  EXPECT_TRUE(ExportShown());
}

TEST_F(PayLifePageTest, FortyFiveOrdersFillThreePagesOfTwentyTwo) {
  accounts_->SetList("SHJFOS", sim::SimPayLifeOrders(45));
  Query();
  // In button order first, previous, next, last: page one can go onwards, the middle page both
  // ways, the last page back.
  const std::vector<bool> onwards{false, false, true, true}, all{true, true, true, true}, back{true, true, false, false};
  const ShownPage pages[] = {{"查询到信息:共45行   共3页   当前第1页", 22, "1", "22", onwards},
                             {"查询到信息:共45行   共3页   当前第2页", 22, "23", "44", all},
                             {"查询到信息:共45行   共3页   当前第3页", 1, "45", "45", back}};
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(Shown(Orders()), pages[p]) << "page " << p + 1;
    // Row 0 of page p holds order 22 * p + 1, so orders 1, 23 and 45 open the three pages.
    EXPECT_EQ(Orders().List().GetItemText(0, 1), QString::fromStdString(sim::SimPayLifeOrderId(22 * p + 1)));
    if (p < 2) Turn(Orders(), P::IDC_NEXT_PAGE);
  }
  Turn(Orders(), P::IDC_FIRST_PAGE);
  EXPECT_EQ(Shown(Orders()), pages[0]);
}

TEST_F(PayLifePageTest, AnyRangeLengthIsSentButNotOneThatEndsBeforeItStarts) {
  struct RangeCase {
    QDate start, end;
    const char* refusal;  // nullptr: sent
    const char* startDate;
    const char* endDate;
  };
  // A span of a full year, a single day, and a range reversed by one day, the smallest step that
  // must be refused.
  const RangeCase cases[] = {
      {QDate(2023, 3, 1), QDate(2024, 3, 1), nullptr, "20230301", "20240301"},
      {QDate(2024, 3, 1), QDate(2024, 3, 1), nullptr, "20240301", "20240301"},
      {QDate(2024, 3, 2), QDate(2024, 3, 1), "起始时间大于结束时间", nullptr, nullptr},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.start.toString(Qt::ISODate).toStdString() + " " + c.end.toString(Qt::ISODate).toStdString());
    boxes_.clear();
    // Forms pile up over the cases, so each case compares with the count taken before its own
    // query; the message boxes are cleared instead.
    const std::size_t sent = Forms("SHJFOS").size();
    SetRange(c.start, c.end);
    Query();
    if (c.refusal) {
      EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString(c.refusal)});
      EXPECT_EQ(Forms("SHJFOS").size(), sent) << "nothing is sent";
    } else {
      EXPECT_EQ(BoxTexts(), std::vector<QString>{});
      // Stops the test if no form arrived, since back() on an empty container is undefined.
      ASSERT_EQ(Forms("SHJFOS").size(), sent + 1);
      EXPECT_EQ(FormField(Forms("SHJFOS").back(), "startdate"), c.startDate);
      EXPECT_EQ(FormField(Forms("SHJFOS").back(), "enddate"), c.endDate);
    }
  }
}

TEST_F(PayLifePageTest, FailedQueryLeavesOrdersPagingAndExportAndAnEmptyOneHidesTheExport) {
  // With 22 rows to a page, 23 orders leave one on page two. Turning there first makes a jump back
  // to page one show up in the comparison with before.
  accounts_->SetList("SHJFOS", sim::SimPayLifeOrders(23));
  Query();
  Turn(Orders(), P::IDC_NEXT_PAGE);
  const ShownPage before = Shown(Orders());

  sim_->SetFault(sim::AppFault::ErrorCode, "000014");
  // This text answers the server's error code; the page's own order check uses a different
  // wording, so the two can be told apart.
  EXPECT_EQ(RunFailingQuery([&] { ClickQuery(); }), GbkToQString("起始日期大于结束日期"));
  EXPECT_EQ(Shown(Orders()), before);
  // Result() keeps the orders of both pages, not just the one row on show.
  EXPECT_EQ(page_.Records().Result().size(), 23u);
  EXPECT_TRUE(ExportShown());

  // With the fault lifted the query succeeds with no orders, and that answer does replace the
  // list, unlike the failure above.
  sim_->SetFault(sim::AppFault::None);
  accounts_->SetList("SHJFOS", {});
  Query();
  EXPECT_EQ(Shown(Orders()), (ShownPage{"查询到信息:共0行   共1页   当前第1页", 0, {}, {}, {false, false, false, false}}));
  EXPECT_FALSE(ExportShown());
}

}  // namespace
