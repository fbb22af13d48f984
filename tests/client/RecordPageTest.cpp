// The card record query page against the simulated application server: the
// shared paged list page by page, the range checks on the pickers' local
// times (time zone pinned), the request it sends, and a failed query that
// leaves what the page shows alone.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRadioButton>
#include <QtTest/QTest>

#include "ListPageFixture.h"
#include "controls/CAdvTime.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "pages/CDlgRecord.h"
#include "sim/appserver/SimListRecords.h"

using namespace client_test;

namespace {

using P = PagedListBase;

// Holds one page per test and reaches its controls by their resource ids. List returns a reference
// into the page, so every call sees the current state and not a copy from before the last query.
class RecordPageTest : public ListPageTest {
 protected:
  // The page has no parent here and is shown at once, so that the mouse clicks of the tests land
  // on visible controls.
  RecordPageTest() {
    page_.Create(CDlgRecord::IDD, nullptr);
    page_.show();
  }
  QWidget* Item(int id) const { return GetDlgItem(&page_, id); }
  CAdvTime* Picker(int id) const { return static_cast<CAdvTime*>(Item(id)); }
  P& List() { return page_.Records(); }
  // The click is passed as a callback so that RunQuery can surround it with whatever the query
  // needs while it runs.
  void Query() {
    RunQuery([&] { QTest::mouseClick(static_cast<QAbstractButton*>(Item(CDlgRecord::IDC_QUERY)), Qt::LeftButton); });
  }
  // Sets the full date and time, although the pickers display the date only. The range checks work
  // on the hidden time as well.
  void SetRange(QDateTime start, QDateTime end) {
    Picker(CDlgRecord::IDC_START)->setDateTime(start);
    Picker(CDlgRecord::IDC_END)->setDateTime(end);
  }
  // Asks whether the button is hidden relative to the page, so the answer does not depend on the
  // page's own window being on screen.
  bool ExportShown() const { return Item(CDlgRecord::IDC_EXPORT)->isVisibleTo(&page_); }

  CDlgRecord page_;
};

TEST_F(RecordPageTest, StartsEmptyWithTodayInBothPickersAndRechargesChosen) {
  EXPECT_EQ(page_.size(), QSize(838, 566));
  // An empty result still counts as one page, so the status line reads page 1 of 1 and never page
  // 0.
  EXPECT_EQ(Shown(List()), (ShownPage{"查询到信息:共0行   共1页   当前第1页", 0, {}, {}, {false, false, false, false}}));
  EXPECT_EQ(List().Status().pos(), QPoint(10, 540));
  EXPECT_FALSE(ExportShown());
  EXPECT_EQ(Item(CDlgRecord::IDC_QUERY)->pos(), QPoint(550, 10));
  EXPECT_EQ(Item(CDlgRecord::IDC_EXPORT)->pos(), QPoint(320, 48));
  EXPECT_EQ(static_cast<QAbstractButton*>(Item(CDlgRecord::IDC_EXPORT))->text(), GbkToQString("导出"));
  EXPECT_EQ(Item(P::IDC_LIST)->geometry(), QRect(3, 80, 830, 440));
  const QPoint buttons[] = {{10, 48}, {80, 48}, {160, 48}, {240, 48}};
  const int ids[] = {P::IDC_FIRST_PAGE, P::IDC_PREVIOUS_PAGE, P::IDC_NEXT_PAGE, P::IDC_LAST_PAGE};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Item(ids[i])->pos(), buttons[i]) << ids[i];

  auto* recharges = static_cast<QRadioButton*>(Item(CDlgRecord::IDC_RECHARGES));
  auto* purchases = static_cast<QRadioButton*>(Item(CDlgRecord::IDC_PURCHASES));
  EXPECT_EQ(recharges->text(), GbkToQString("充值"));
  EXPECT_EQ(purchases->text(), GbkToQString("消费"));
  EXPECT_TRUE(recharges->isChecked());
  EXPECT_FALSE(purchases->isChecked());

  // Both pickers hold the moment the page opened, shown as a date.
  CDlgRecord fresh;
  // The clock is read before and after Create, with a second of slack on each side, so the
  // pickers' time must fall between the two readings. The start and end must be exactly equal,
  // which two separate readings of the clock would not guarantee.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  fresh.Create(CDlgRecord::IDD, nullptr);
  const QDateTime after = QDateTime::currentDateTime().addSecs(1);
  auto* start = static_cast<CAdvTime*>(GetDlgItem(&fresh, CDlgRecord::IDC_START));
  auto* end = static_cast<CAdvTime*>(GetDlgItem(&fresh, CDlgRecord::IDC_END));
  EXPECT_EQ(start->displayFormat(), QStringLiteral("yyyy-MM-dd"));
  EXPECT_EQ(end->displayFormat(), QStringLiteral("yyyy-MM-dd"));
  EXPECT_GE(start->dateTime(), before);
  EXPECT_LE(start->dateTime(), after);
  EXPECT_EQ(end->dateTime(), start->dateTime());
  EXPECT_EQ(start->text(), start->dateTime().date().toString(QStringLiteral("yyyy-MM-dd")));

  const std::vector<QString> titles = {GbkToQString("序号"), GbkToQString("系统订单号"), GbkToQString("城市名称"),
                                       GbkToQString("卡号"), GbkToQString("交易金额(元)"), GbkToQString("交易日期"),
                                       GbkToQString("订单状态")};
  const int widths[] = {40, 170, 100, 140, 105, 150, 120};
  CMyListCtrl& list = List().List();
  // Stops the test here if the count is wrong, because the loop below dereferences the header item
  // of each of the seven columns.
  ASSERT_EQ(list.columnCount(), 7);
  for (int c = 0; c < 7; ++c) {
    EXPECT_EQ(list.horizontalHeaderItem(c)->text(), titles[c]) << c;
    EXPECT_EQ(list.columnWidth(c), widths[c]) << c;
  }
}

// The expected views of one result: element p describes page p + 1, and the size of the vector is
// the expected page count.
struct PagingCase {
  int records;
  std::vector<ShownPage> pages;  // page 1 to the last
};

// The four flags stand for first, previous, next and last, in that order. A page holds 22 rows: 22
// records fill one page without opening a second, 23 leave one row for page 2, and 45 split into
// 22, 22 and 1.
TEST_F(RecordPageTest, PagesOfTwentyTwoRowsWithTheirButtonsAndStatusLine) {
  const std::vector<bool> none{false, false, false, false}, onwards{false, false, true, true},
      back{true, true, false, false}, all{true, true, true, true};
  const PagingCase cases[] = {
      {0, {{"查询到信息:共0行   共1页   当前第1页", 0, {}, {}, none}}},
      {22, {{"查询到信息:共22行   共1页   当前第1页", 22, "1", "22", none}}},
      {23,
       {{"查询到信息:共23行   共2页   当前第1页", 22, "1", "22", onwards},
        {"查询到信息:共23行   共2页   当前第2页", 1, "23", "23", back}}},
      {45,
       {{"查询到信息:共45行   共3页   当前第1页", 22, "1", "22", onwards},
        {"查询到信息:共45行   共3页   当前第2页", 22, "23", "44", all},
        {"查询到信息:共45行   共3页   当前第3页", 1, "45", "45", back}}},
  };
  for (const PagingCase& c : cases) {
    SCOPED_TRACE(c.records);
    // The same page object serves every case, so each query also has to replace what the case
    // before it left in the list.
    accounts_->SetList("CZOS", sim::SimCardTrades(c.records));
    Query();
    const int pages = static_cast<int>(c.pages.size());
    // Forwards with "next", back with "previous", then "last" and "first".
    for (int p = 0; p < pages; ++p) {
      EXPECT_EQ(Shown(List()), c.pages[p]) << "page " << p + 1;
      // An empty page has no cell to read. Otherwise column 1 of the top row must hold the order
      // id of record 22 * p + 1, for example 45 on the third page (p = 2), which shows that the
      // rows come from the right part of the result.
      if (c.pages[p].rows > 0) {
        EXPECT_EQ(List().List().GetItemText(0, 1), QString::fromStdString(sim::SimTradeOrderId(22 * p + 1)));
      }
      if (p + 1 < pages) Turn(List(), P::IDC_NEXT_PAGE);
    }
    // The walk above ended on the last page. Going back compares each page with the same
    // expectation, so a page must look the same from either direction.
    for (int p = pages - 1; p > 0; --p) {
      Turn(List(), P::IDC_PREVIOUS_PAGE);
      EXPECT_EQ(Shown(List()), c.pages[p - 1]) << "back to page " << p;
    }
    // With a single page the paging buttons are hidden, so there is nothing to click.
    if (pages > 1) {
      Turn(List(), P::IDC_LAST_PAGE);
      EXPECT_EQ(Shown(List()), c.pages.back());
      Turn(List(), P::IDC_FIRST_PAGE);
      EXPECT_EQ(Shown(List()), c.pages.front());
    }
    EXPECT_EQ(ExportShown(), c.records > 0);
    // Result holds the whole answer and not just the page on view: 45 records stay 45 while the
    // list shows 22.
    EXPECT_EQ(static_cast<int>(page_.Records().Result().size()), c.records);
  }
}

// Record 23 is the top row of page 2. Its first cell must read 23 and not 1, since the running
// number continues across pages.
TEST_F(RecordPageTest, RowsShowTheRecordsFieldsAfterTheirKey) {
  accounts_->SetList("CZOS", sim::SimCardTrades(23));
  Query();
  SaveClientShot(page_, "record-page");
  Turn(List(), P::IDC_NEXT_PAGE);
  const std::vector<QString> row = {QStringLiteral("23"),       QString::fromStdString(sim::SimTradeOrderId(23)),
                                    GbkToQString("重庆"),       QStringLiteral("3104000012345678"),
                                    QStringLiteral("23.00"),    QStringLiteral("20240301101500"),
                                    GbkToQString("成功")};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(List().List().GetItemText(0, c), row[c]) << c;
}

// The two radio buttons select different request codes, XFOS for purchases and CZOS for recharges.
// The time of day, 23:59:59 here, does not appear in the dates sent.
TEST_F(RecordPageTest, RadioChoosesTheRequestAndTheDatesGoAsEightDigits) {
  // Pinned before the local times below are built, so the result does not depend on the zone of
  // the machine.
  ScopedTimeZone zone("Asia/Shanghai");
  accounts_->SetList("XFOS", sim::SimCardTrades(3));
  SetRange(QDateTime(QDate(2024, 2, 1), QTime(23, 59, 59)), QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59)));
  QTest::mouseClick(static_cast<QRadioButton*>(Item(CDlgRecord::IDC_PURCHASES)), Qt::LeftButton);
  Query();
  ASSERT_EQ(Forms("XFOS").size(), 1u);
  EXPECT_EQ(FormField(Forms("XFOS")[0], "startdate"), "20240201");
  EXPECT_EQ(FormField(Forms("XFOS")[0], "enddate"), "20240301");
  EXPECT_EQ(List().State().total, 3);

  // No CZOS list was set in this test, so the server answers with no records and the total has to
  // fall from 3 to 0.
  QTest::mouseClick(static_cast<QRadioButton*>(Item(CDlgRecord::IDC_RECHARGES)), Qt::LeftButton);
  Query();
  ASSERT_EQ(Forms("CZOS").size(), 1u);
  EXPECT_EQ(FormField(Forms("CZOS")[0], "startdate"), "20240201");
  EXPECT_EQ(List().State().total, 0) << "the new result replaces the old";
}

// A row either names a refusal and leaves both dates null, or has a null refusal and gives the two
// dates the request must carry.
struct RangeCase {
  const char* zone;
  QDateTime start, end;
  const char* refusal;  // nullptr: the query is sent
  const char* startDate;
  const char* endDate;
};

// The limit is 30 times 86,400 s of elapsed time, and equality passes. It does not count calendar
// days, so the same 30 days at noon pass in Berlin in spring, an hour short, and are refused in
// autumn, an hour over. A start equal to the end is allowed, one second later is not.
TEST_F(RecordPageTest, RangeChecksOnThePickersLocalTimes) {
  const QTime morning(9, 30), noon(12, 0);
  const RangeCase cases[] = {
      {"Asia/Shanghai", {QDate(2024, 3, 1), morning}, {QDate(2024, 3, 1), morning}, nullptr, "20240301", "20240301"},
      // 1st to 31st: 2,592,000 s.
      {"Asia/Shanghai", {QDate(2024, 3, 1), morning}, {QDate(2024, 3, 31), morning}, nullptr, "20240301", "20240331"},
      {"Asia/Shanghai", {QDate(2024, 3, 1), morning}, {QDate(2024, 3, 31), QTime(9, 30, 1)}, "查询时间段过长，不能超过31天", nullptr, nullptr},
      {"Asia/Shanghai", {QDate(2024, 3, 1), morning}, {QDate(2024, 4, 1), morning}, "查询时间段过长，不能超过31天", nullptr, nullptr},
      {"Asia/Shanghai", {QDate(2024, 3, 1), morning}, {QDate(2024, 3, 1), QTime(9, 29, 59)}, "起始时间大于结束时间", nullptr, nullptr},
      {"Asia/Shanghai", {QDate(2024, 3, 2), morning}, {QDate(2024, 3, 1), morning}, "起始时间大于结束时间", nullptr, nullptr},
      // Across the spring change the same 30 days are 2,588,400 s; across
      // the autumn change 2,595,600 s.
      {"Europe/Berlin", {QDate(2024, 3, 4), noon}, {QDate(2024, 4, 3), noon}, nullptr, "20240304", "20240403"},
      {"Europe/Berlin", {QDate(2024, 10, 1), noon}, {QDate(2024, 10, 31), noon}, "查询时间段过长，不能超过31天", nullptr, nullptr},
  };
  for (const RangeCase& c : cases) {
    // In force until the end of the pass, so that the pickers and the page's check both work in
    // the zone of the case.
    ScopedTimeZone zone(c.zone);
    SCOPED_TRACE(c.zone + (" " + c.start.toString(Qt::ISODate) + " " + c.end.toString(Qt::ISODate)).toStdString());
    // Boxes and sent forms pile up over the cases. The boxes are cleared and the forms counted
    // beforehand, so that each case is judged by what it adds itself.
    boxes_.clear();
    const std::size_t sent = Forms("CZOS").size();
    SetRange(c.start, c.end);
    Query();
    if (c.refusal) {
      EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString(c.refusal)});
      EXPECT_EQ(Forms("CZOS").size(), sent) << "nothing is sent";
    } else {
      EXPECT_EQ(BoxTexts(), std::vector<QString>{});
      // Must hold before back() below is used, which is undefined on an empty list.
      ASSERT_EQ(Forms("CZOS").size(), sent + 1);
      EXPECT_EQ(FormField(Forms("CZOS").back(), "startdate"), c.startDate);
      EXPECT_EQ(FormField(Forms("CZOS").back(), "enddate"), c.endDate);
    }
  }
}

// The test goes to page 2 before it provokes the failures, because a query that wrongly reset the
// paging would be invisible on page 1.
TEST_F(RecordPageTest, FailedQueryLeavesListRecordsPagingAndExportAsTheyWere) {
  accounts_->SetList("CZOS", sim::SimCardTrades(23));
  Query();
  Turn(List(), P::IDC_NEXT_PAGE);
  const ShownPage before = Shown(List());

  // The fault the server is told to produce, the value that goes with it, and the text the user
  // must see for it.
  struct Failure {
    sim::AppFault fault;
    const char* value;
    const char* text;
  };
  const Failure failures[] = {
      {sim::AppFault::HtmlPage, "", "服务器异常"},
      {sim::AppFault::ErrorCode, "000014", "起始日期大于结束日期"},
  };
  for (const Failure& f : failures) {
    sim_->SetFault(f.fault, f.value);
    const QString text =
        RunFailingQuery([&] { QTest::mouseClick(static_cast<QAbstractButton*>(Item(CDlgRecord::IDC_QUERY)), Qt::LeftButton); });
    EXPECT_EQ(text, GbkToQString(f.text));
    // Compares status line, rows, keys and buttons in one go with the state taken before the first
    // failure, so the second failure must not add a change either.
    EXPECT_EQ(Shown(List()), before);
    EXPECT_EQ(page_.Records().Result().size(), 23u);
    EXPECT_TRUE(ExportShown());
  }
  // The paging still moves over the records shown.
  Turn(List(), P::IDC_PREVIOUS_PAGE);
  // From page 2 one step back leads to records 1 to 22. This needs the records of the successful
  // query to be still in place, not just their picture in the list.
  EXPECT_EQ(Shown(List()).firstKey, QStringLiteral("1"));
  EXPECT_EQ(Shown(List()).rows, 22);
}

}  // namespace
