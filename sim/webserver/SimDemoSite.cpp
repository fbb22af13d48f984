/*
 * Fills a WebServerSim with a small fixed site built from two static tables, one of notices and
 * one of plain pages. AddSimDemoSite turns each notice into a table row and a page of its own,
 * wraps the rows as the notice page, and then adds a file for each plain page. The tables are
 * built on first use and handed out by const reference, so the accessors can be called repeatedly
 * and in any order.
 */
#include "sim/webserver/SimDemoSite.h"

#include <utility>

namespace sim {
namespace {

constexpr const char* kHtmlType = "text/html; charset=GBK";

struct Page {
  std::string path;
  std::string title;  // GBK
  std::string text;   // GBK
};

const std::vector<Page>& Pages() {
  static const std::vector<Page> pages = {
      {"/ServePerson/shoujichongzhi.html", "手机缴费", "为手机号码缴纳话费。"},
      {"/ServePerson/dianhuachongzhi.html", "固话宽带小灵通缴费", "为固定电话、宽带和小灵通缴费。"},
      {"/ServePerson/sdmjf.html", "水电煤缴费", "缴纳水费、电费和燃气费。"},
      {"/lottery/", "彩票购买", "购买彩票。"},
      {"/chat/1", "客服1", "在线客服。"},
      {"/chat/2", "客服2", "在线客服。"},
      {"/chat/3", "客服3", "在线客服。"},
      {"/else/message.html", "我要留言", "给客服留言。"},
      {"/else/contact.html", "联系我们", "客服电话：400-000-0000"},
      {"/about/2014-04-10/1910.html", "关于我们", "Tarvo一卡通充值服务。"},
      {"/Login/regedit.html", "在线注册", "在客户端的登录窗口点“注册”即可注册新账户。"},
      {"/Login/password.html", "找回密码", "请联系客服找回密码。"},
      {"/help/", "帮助", "客户端的使用帮助。"},
      {"/Download/", "下载", "下载最新的客户端。"},
  };
  return pages;
}

// Nothing is escaped or converted: `body` is markup, and both arguments must already be GBK bytes
// to match the charset declared in the head.
std::string Html(const std::string& title, const std::string& body) {
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\"><title>" + title +
         "</title></head><body><h1>" + title + "</h1>" + body + "<p>演示站点（模拟）：本页不办理业务。</p></body></html>";
}

WebFile HtmlFile(std::string html) {
  WebFile file;
  file.body = std::move(html);
  file.contentType = kHtmlType;
  return file;
}

}  // namespace

const std::vector<SimDemoNotice>& SimDemoNotices() {
  static const std::vector<SimDemoNotice> notices = {
      {"关于重庆一卡通充值服务时间的公告", "/notice/1.html"},
      {"系统维护通知：周日02:00至04:00暂停充值", "/notice/2.html"},
      {"补充值操作说明", "/notice/3.html"},
      {"手机缴费和水电煤缴费服务上线", "/notice/4.html"},
      {"Tarvo客户端新版本发布", "/notice/5.html"},
  };
  return notices;
}

const std::vector<std::string>& SimDemoPagePaths() {
  // Derived from Pages() once, so a page added there appears here and on the site without a second
  // edit.
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> all;
    for (const Page& page : Pages()) all.push_back(page.path);
    return all;
  }();
  return paths;
}

void AddSimDemoSite(WebServerSim& site) {
  // One notice a row, as the board lists them: rows right under the table.
  std::string rows;
  for (const SimDemoNotice& notice : SimDemoNotices()) {
    rows += "<tr><td><a href=\"" + notice.path + "\">" + notice.title + "</a></td></tr>";
    // Stored under the same path the row links to; with a different one the link would answer 404.
    site.AddFile(notice.path, HtmlFile(Html(notice.title, "<p>" + notice.title + "。</p>")));
  }
  site.SetNoticePage(Html("公告", "<table>" + rows + "</table>"));
  for (const Page& page : Pages()) site.AddFile(page.path, HtmlFile(Html(page.title, "<p>" + page.text + "</p>")));
}

}  // namespace sim
