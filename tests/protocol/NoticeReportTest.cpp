// The notice board through HttpInterface::Report against the simulated web
// site: two readings in a row, the second judged against the first.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AccountServerFixture.h"
#include "platform/fs/AppFolder.h"
#include "protocol/NoticeReport.h"
#include "protocol/WebSite.h"
#include "sim/webserver/WebServerSim.h"

namespace {

using account_test::Local;
using account_test::Outcome;
using Notices = std::map<std::string, std::string>;
using Rows = std::vector<std::pair<std::string, std::string>>;  // title, href

// A page of the operator's site with one notice per row.
std::string Page(const Rows& rows) {
  std::string table;
  for (const auto& [title, href] : rows) {
    table += "<tr><td><a href=\"" + href + "\">" + title + "</a></td><td>2024-01-01</td></tr>\n";
  }
  return "<html><head><meta charset=\"gbk\"><title>公告</title></head><body><div>\n"
         "<table class=\"list\">\n" + table + "</table></div></body></html>";
}

const std::string kNoTable = "<html><body><p>暂无公告</p></body></html>";

const Rows kFive = {{"春节营业时间", "/n/1"},
                    {"系统维护通知", "/n/2"},
                    {"深圳通充值优惠", "/n/3"},
                    {"深圳地铁公告", "/n/4"},
                    {"深圳网点调整", "/n/5"}};

// Points the site's address at `address` through the operator settings.
void UseSite(const testing_support::TestAppFolder& folder, const std::string& address) {
  std::string xml;
  ASSERT_TRUE(platform::ReadWholeFile(folder / "operator.xml", xml));
  const auto start = xml.find("<WebSiteAddress>") + 16;
  xml.replace(start, xml.find("</WebSiteAddress>") - start, address);
  ASSERT_TRUE(platform::WriteFileAtomically(folder / "operator.xml", xml, 0600));
  LoadWebSiteAddress(platform::OperatorSettings::Load(folder / "operator.xml"));
}

class NoticeReportTest : public ::testing::Test {
 protected:
  NoticeReportTest() : site_(std::make_unique<sim::WebServerSim>()) {
    ForgetLastNotices();
    UseSite(folder_, site_->Address());
  }
  ~NoticeReportTest() override { ForgetLastNotices(); }

  // The site's absolute links of `rows` (later rows win).
  Notices Linked(const Rows& rows) const {
    Notices notices;
    for (const auto& [title, href] : rows) notices[title] = site_->Address() + href;
    return notices;
  }

  void Read(const std::string& page, const std::string& keyword, Notices& fresh, Notices& all) {
    site_->SetNoticePage(page);
    HttpInterface().Report(keyword, fresh, all);
  }

  testing_support::TestAppFolder folder_;
  std::unique_ptr<sim::WebServerSim> site_;
};

TEST_F(NoticeReportTest, JudgesTheSecondReadingAgainstTheFirst) {
  Rows changedLink = kFive;
  changedLink[2].second = "/n/33";
  Rows oneMore = kFive;
  oneMore.emplace_back("新增网点", "/n/6");
  const struct {
    const char* name;
    std::string first;
    std::string second;
    const char* keyword;
    Rows fresh;
    Rows all;
  } cases[] = {
      {"first reading of the run", kNoTable, Page(kFive), "", kFive, kFive},
      {"same titles again", Page(kFive), Page(kFive), "", {kFive[1]}, kFive},
      {"keyword of three known titles", Page(kFive), Page(kFive), "深圳", {kFive[1], kFive[2], kFive[3], kFive[4]},
       kFive},
      {"a known title with a new link", Page(kFive), Page(changedLink), "", {kFive[1]}, changedLink},
      {"one title more", Page(kFive), Page(oneMore), "", {kFive[1], oneMore[5]}, oneMore},
      {"a title twice: the last link wins", kNoTable, Page({{"通知", "/n/1"}, {"通知", "/n/9"}}), "",
       {{"通知", "/n/9"}}, {{"通知", "/n/9"}}},
      {"rows inside a table body are not seen", kNoTable,
       "<table><tbody><tr><td><a href=\"/n/1\">通知</a></td></tr></tbody></table>", "", {}, {}},
      {"a cell without a link before the one with it", kNoTable,
       "<table><tr><td>2024-01-01</td><td><a href=\"/n/7\">通知</a></td></tr></table>", "", {{"通知", "/n/7"}},
       {{"通知", "/n/7"}}},
      {"a title inside another element is empty", kNoTable,
       "<table><tr><td><a href=\"/n/8\"><font>通知</font></a></td></tr></table>", "", {}, {}},
      {"a link or title missing", kNoTable,
       "<table><tr><td><a>无链接</a></td><td><a href=\"/n/1\"></a></td><td><a href=\"/n/2\">有</a></td></tr>"
       "</table>",
       "", {{"有", "/n/2"}}, {{"有", "/n/2"}}},
      {"links that leave the site are dropped", kNoTable,
       Page({{"外站", "http://other.example/x"},
             {"子域", ".evil.example/x"},
             {"用户名", "@evil.example/"},
             {"脚本", "javascript:alert(1)"},
             {"本站", "/n/2?id=3"}}),
       "", {{"本站", "/n/2?id=3"}}, {{"本站", "/n/2?id=3"}}},
      {"a page cut short keeps the rows before the cut", kNoTable,
       "<table><tr><td><a href=\"/n/1\">一</a></td></tr><tr><td><a href=\"/n/2\">二</a></td></tr><tr><td><a hr",
       "", {{"一", "/n/1"}, {"二", "/n/2"}}, {{"一", "/n/1"}, {"二", "/n/2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetLastNotices();
    Notices fresh{{"stale", "x"}};
    Notices all{{"stale", "x"}};
    Read(c.first, "", fresh, all);
    Read(c.second, c.keyword, fresh, all);
    EXPECT_EQ(fresh, Linked(c.fresh));
    EXPECT_EQ(all, Linked(c.all));
  }
}

TEST_F(NoticeReportTest, AFailedReadingKeepsBothMapsAndTheMemory) {
  Notices fresh;
  Notices all;
  Read(Page(kFive), "", fresh, all);
  const Notices firstAll = all;

  site_.reset();  // nothing listens any more
  fresh = {{"caller's", "x"}};
  EXPECT_EQ(Outcome([&] { HttpInterface().Report("", fresh, all); }), Local("网络通信失败"));
  EXPECT_EQ(fresh, (Notices{{"caller's", "x"}}));
  EXPECT_EQ(all, firstAll);

  site_ = std::make_unique<sim::WebServerSim>();
  UseSite(folder_, site_->Address());
  Read(Page(kFive), "", fresh, all);
  EXPECT_EQ(fresh, Linked({kFive[1]}));  // still judged against the first reading
}

TEST_F(NoticeReportTest, APageWithoutATableEmptiesTheMemory) {
  Notices fresh;
  Notices all;
  Read(Page(kFive), "", fresh, all);
  Read(kNoTable, "", fresh, all);
  EXPECT_TRUE(fresh.empty());
  EXPECT_TRUE(all.empty());
  Read(Page(kFive), "", fresh, all);
  EXPECT_EQ(fresh, Linked(kFive));
}

TEST_F(NoticeReportTest, PostsAnEmptyFormToTheNoticePage) {
  Notices fresh;
  Notices all;
  Read(Page(kFive), "", fresh, all);
  const auto requests = site_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/notice/g/");
  EXPECT_EQ(requests[0].body, "");
}

TEST(NoticeSite, MakesLinksWithTheSiteAndKeepsOnlyItsOwnHost) {
  testing_support::TestAppFolder folder;
  UseSite(folder, "http://Notice.Example.cn:8080/");
  EXPECT_EQ(WebSiteAddress(), "http://Notice.Example.cn:8080");
  EXPECT_EQ(MakeSiteLink("/a/b.html"), "http://Notice.Example.cn:8080/a/b.html");
  EXPECT_EQ(MakeSiteLink("http://x/"), "http://Notice.Example.cn:8080http://x/");
  EXPECT_TRUE(IsSiteLink("http://notice.example.cn:8080/a/b.html"));
  EXPECT_TRUE(IsSiteLink("https://notice.example.cn/a"));
  EXPECT_TRUE(IsSiteLink("http://notice.example.cn/公告 1.html"));
  EXPECT_FALSE(IsSiteLink("http://notice.example.cn.evil.example/"));
  EXPECT_FALSE(IsSiteLink("http://notice.example.cn:8080@evil.example/"));
  EXPECT_FALSE(IsSiteLink("ftp://notice.example.cn/a"));
  EXPECT_FALSE(IsSiteLink("http://notice.example.cn/a\tb"));

  UseSite(folder, "ftp://files.example.cn");
  EXPECT_EQ(WebSiteAddress(), "");
  Notices fresh;
  Notices all;
  EXPECT_EQ(Outcome([&] { HttpInterface().Report("", fresh, all); }), Local("网络通信失败"));
}

}  // namespace
