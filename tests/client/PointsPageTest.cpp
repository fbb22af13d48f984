// The points page against the simulated application server: 19 rows a page,
// the total points on every page, a second query that replaces the first,
// and a failed query that leaves the records and the total alone.
#include <gtest/gtest.h>

#include <QPainter>

#include "ListPageFixture.h"
#include "controls/CMyStatic.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "pages/CCDlgJiFen.h"
#include "sim/appserver/SimListRecords.h"

using namespace client_test;

namespace {

using P = PagedListBase;

// Each test puts a list under "JFSE" and a total into the simulated accounts, runs the page's
// query, and compares what the paged list and the total label then show. The server data must be
// set before the query starts.
class PointsPageTest : public ListPageTest {
 protected:
  PointsPageTest() {
    page_.Create(CCDlgJiFen::IDD, nullptr);
    page_.show();
  }
  P& Points() { return page_.Records(); }
  void Query() { RunQuery([&] { page_.StartQuery(); }); }
  QString Total() const { return page_.TotalPoints().text(); }
  // Finds a label by its text and returns the first match, or null if none has it, so callers
  // assert before they use it.
  CMyStatic* Label(const char* text) const {
    for (CMyStatic* label : page_.findChildren<CMyStatic*>())
      if (label->text() == GbkToQString(text)) return label;
    return nullptr;
  }

  CCDlgJiFen page_;
};

TEST_F(PointsPageTest, StartsEmptyWithItsTitleCaptionAndHiddenQueryButton) {
  EXPECT_EQ(page_.size(), QSize(838, 566));
  // isVisibleTo leaves the state of the page's own window out of account: the button itself must
  // be hidden, not merely on a page not yet shown.
  EXPECT_FALSE(GetDlgItem(&page_, CCDlgJiFen::IDC_QUERY)->isVisibleTo(&page_));
  EXPECT_EQ(GetDlgItem(&page_, CCDlgJiFen::IDC_QUERY)->pos(), QPoint(500, 10));
  // An empty list still counts as page 1 of 1. The two empty texts stand where a filled page gives
  // its first and last row numbers.
  EXPECT_EQ(Shown(Points()), (ShownPage{"查询到信息:共0行   共1页   当前第1页", 0, {}, {}, {false, false, false, false}}));
  EXPECT_EQ(Points().Status().pos(), QPoint(10, 540));
  EXPECT_EQ(Total(), QString());
  EXPECT_EQ(page_.TotalPoints().pos(), QPoint(220, 55));
  EXPECT_EQ(page_.TotalPoints().palette().color(QPalette::WindowText), QColor(255, 133, 0));

  struct LabelCase {
    const char* text;
    QPoint at;
    QColor colour;
  };
  for (const LabelCase& c : {LabelCase{"积分查询", {65, 5}, Qt::white},
                             LabelCase{"积分信息  您的积分是：", {65, 65}, QColor(74, 74, 74)}}) {
    CMyStatic* label = Label(c.text);
    ASSERT_NE(label, nullptr) << c.text;
    EXPECT_EQ(label->pos(), c.at) << c.text;
    EXPECT_EQ(label->palette().color(QPalette::WindowText), c.colour) << c.text;
  }

  CMyListCtrl& list = Points().List();
  EXPECT_EQ(list.geometry(), QRect(3, 135, 830, 385));
  const char* titles[] = {"序号", "系统订单号", "Tarvo终端", "积分", "业务操作", "时间"};
  const int widths[] = {40, 170, 170, 100, 140, 105};
  ASSERT_EQ(list.columnCount(), 6);
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(list.horizontalHeaderItem(c)->text(), GbkToQString(titles[c])) << c;
    EXPECT_EQ(list.columnWidth(c), widths[c]) << c;
  }

  // The blue bar and the tab behind the title, narrowing to its foot.
  const QImage shown = page_.grab().toImage();
  // At row 31 the tab starts at x 55, while at row 5 x 29 is still blue. The check of (54, 31)
  // below pins that left edge to the pixel.
  for (const QPoint at : {QPoint(8, 1), QPoint(829, 4), QPoint(29, 5), QPoint(55, 31), QPoint(153, 31)}) {
    EXPECT_EQ(shown.pixelColor(at), QColor(8, 75, 153)) << at.x() << "," << at.y();
  }
  EXPECT_NE(shown.pixelColor(54, 31), QColor(8, 75, 153));
}

struct PagingCase {
  int records;
  const char* total;
  std::vector<ShownPage> pages;
};

TEST_F(PointsPageTest, NineteenRowsAPageAndTheTotalOnEveryPage) {
  // The first two flags belong to the buttons that go back, the last two to those that go on.
  const std::vector<bool> none{false, false, false, false}, onwards{false, false, true, true},
      back{true, true, false, false};
  // 19 records just fill one page and the 20th opens a second. The totals are the sums 1 to 19 =
  // 190 and 1 to 20 = 210.
  const PagingCase cases[] = {
      {19, "190", {{"查询到信息:共19行   共1页   当前第1页", 19, "1", "19", none}}},
      {20,
       "210",
       {{"查询到信息:共20行   共2页   当前第1页", 19, "1", "19", onwards},
        {"查询到信息:共20行   共2页   当前第2页", 1, "20", "20", back}}},
  };
  for (const PagingCase& c : cases) {
    SCOPED_TRACE(c.records);
    accounts_->SetList("JFSE", sim::SimPointRecords(c.records));
    accounts_->SetTotalPoint(c.total);
    Query();
    for (std::size_t p = 0; p < c.pages.size(); ++p) {
      EXPECT_EQ(Shown(Points()), c.pages[p]) << "page " << p + 1;
      EXPECT_EQ(Total(), QString::fromLatin1(c.total)) << "page " << p + 1;
      // No turn after the last expected page, so the loop ends there and the jump to the first
      // page below starts from page 2.
      if (p + 1 < c.pages.size()) Turn(Points(), P::IDC_NEXT_PAGE);
    }
    if (c.pages.size() > 1) {
      Turn(Points(), P::IDC_FIRST_PAGE);
      EXPECT_EQ(Shown(Points()), c.pages.front());
      EXPECT_EQ(Total(), QString::fromLatin1(c.total));
    }
  }
  EXPECT_EQ(Points().PageButton(P::IDC_NEXT_PAGE).pos(), QPoint(160, 110));
  EXPECT_EQ(Points().PageButton(P::IDC_FIRST_PAGE).pos(), QPoint(10, 110));
  // The 20-record case ran last and went back to page 1, so row 0 is record 1.
  const char* first[] = {"1", "JP000000000000000001", "0123456789AB", "1", "充值送积分", "20240301101500"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(Points().List().GetItemText(0, c), GbkToQString(first[c])) << c;
  SaveClientShot(page_, "points-page");
}

TEST_F(PointsPageTest, ASecondSmallerQueryReplacesTheFirst) {
  accounts_->SetList("JFSE", sim::SimPointRecords(20));
  accounts_->SetTotalPoint("210");
  Query();
  // Leaves the first result on page 2, so the second query must also bring the list back to page
  // 1.
  Turn(Points(), P::IDC_LAST_PAGE);

  accounts_->SetList("JFSE", sim::SimPointRecords(3));
  accounts_->SetTotalPoint("6");
  Query();
  EXPECT_EQ(Shown(Points()), (ShownPage{"查询到信息:共3行   共1页   当前第1页", 3, "1", "3", {false, false, false, false}}));
  // Three and not 23: the new records replace the old ones and are not appended.
  EXPECT_EQ(page_.Records().Result().size(), 3u);
  EXPECT_EQ(Total(), QStringLiteral("6"));

  // An empty reply shows no rows and its own total; one without a total an
  // empty one.
  accounts_->SetList("JFSE", {});
  accounts_->SetTotalPoint("0");
  Query();
  EXPECT_EQ(Shown(Points()).rows, 0);
  EXPECT_EQ(Total(), QStringLiteral("0"));
  // The label showed "0" before this query, so an empty text proves that a missing total clears
  // it.
  accounts_->SetTotalPoint(std::nullopt);
  Query();
  EXPECT_EQ(Total(), QString());
}

TEST_F(PointsPageTest, FailedQueryKeepsTheRecordsAndTheTotal) {
  accounts_->SetList("JFSE", sim::SimPointRecords(20));
  accounts_->SetTotalPoint("210");
  Query();
  Turn(Points(), P::IDC_NEXT_PAGE);
  const ShownPage before = Shown(Points());

  // Other data than before, so a reply wrongly taken in would show as 2 records and a total of 3.
  accounts_->SetList("JFSE", sim::SimPointRecords(2));
  accounts_->SetTotalPoint("3");
  sim_->SetFault(sim::AppFault::WrongEcho);
  EXPECT_EQ(RunFailingQuery([&] { page_.StartQuery(); }), GbkToQString("本地签名验证失败"));
  EXPECT_EQ(Shown(Points()), before);
  // The view holds only record 20 here, so the whole result is counted apart from it.
  EXPECT_EQ(page_.Records().Result().size(), 20u);
  EXPECT_EQ(Total(), QStringLiteral("210"));
  // Paging must still work on the kept records: page 1 shows its 19 rows again.
  Turn(Points(), P::IDC_PREVIOUS_PAGE);
  EXPECT_EQ(Total(), QStringLiteral("210"));
  EXPECT_EQ(Shown(Points()).rows, 19);
}

}  // namespace
