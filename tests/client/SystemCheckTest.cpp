// The system check page against its peers: the simulated web site over http
// and https (a test authority given through the operator settings), closed
// ports, and a smart-card service that cannot be made to run here (the
// client suite reaches no pcscd). The rules behind its first two lines.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <QElapsedTimer>
#include <QtTest/QTest>
#include <chrono>
#include <memory>
#include <string>

#include "CheckProbes.h"
#include "ClientAppFixture.h"
#include "ClientMessages.h"
#include "OsVersion.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "pages/CDlgCheck.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"
#include "sim/httpserver/SimTlsIdentity.h"
#include "sim/webserver/WebServerSim.h"
#include "support/FakeServiceControl.h"
#include "support/FakeTime.h"
#include "support/QtWait.h"

using namespace client_test;
using testing_support::WaitUntil;

namespace {

using namespace std::chrono_literals;

// The fixture hands this text to the application and Head expects it back in the second line of
// the log. The literals hold GBK bytes, two for each Chinese character.
constexpr const char* kVersion = "主程序版本：1.0.3.7 核心版本：1.0.2.5";
constexpr const char* kNoService = "智能卡服务未启动，请手动启动Smart Card服务\r\n";
constexpr const char* kInsertHint = "请插入设备，重新检测\r\n";
constexpr const char* kNetworkHint = "网络异常，请检测网络\r\n";
constexpr const char* kSomeProblem = "检测完成，可能无法正常交易，请按提示操作";

// The identity is made on first use and shared by all tests of this program. Server and authority
// file must come from the same one, or the https site could not be verified.
const sim::SimTlsIdentity& Identity() {
  static const sim::SimTlsIdentity identity = sim::SimTlsIdentity::Make();
  return identity;
}

// A port on 127.0.0.1 where nothing listens.
std::string ClosedAddress(const char* scheme) {
  // Port 0 lets the system pick a free port. Once the listener is closed, a connection to that
  // port is refused at once and does not have to time out.
  platform::net::TcpListener listener;
  EXPECT_TRUE(listener.Listen(0));
  const std::uint16_t port = listener.Port();
  listener.Close();
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/";
}

// Stands in for the main window: records the private messages it receives.
class MessageSink : public QWidget {
 public:
  std::vector<int> messages;

 protected:
  // Only the client's own event type is recorded and consumed. Everything else goes on to QWidget,
  // which needs it to work as a window.
  bool event(QEvent* event) override {
    if (event->type() == ClientMessageEvent::EventType()) {
      messages.push_back(static_cast<ClientMessageEvent*>(event)->Message());
      return true;
    }
    return QWidget::event(event);
  }
};

class SystemCheckTest : public ClientAppTest {
 protected:
  SystemCheckTest() {
    site_.ServeHttps(Identity());
    // The file is written into the program's folder, while the setting below names it without a
    // path.
    EXPECT_TRUE(Identity().WriteCaFile(folder_ / "site-ca.pem"));
    app_->m_strVersion = kVersion;
    UseAddresses(HttpHome(), HttpsHome(), "site-ca.pem");
  }
  std::string HttpHome() const { return site_.Address() + "/"; }
  std::string HttpsHome() const { return site_.HttpsAddress() + "/"; }
  // All three settings are written on each call, so a case cannot inherit an address or authority
  // from the one before.
  void UseAddresses(const std::string& http, const std::string& https, const std::string& caFile) {
    SetOperatorValue("CheckHttpAddress", http);
    SetOperatorValue("CheckHttpsAddress", https);
    SetOperatorValue("WebSiteCaFile", caFile);
  }

  // Opens the page in automatic mode and waits for the verdict.
  std::unique_ptr<CDlgCheck> RunCheck() {
    // In automatic mode show() is enough to start the check. The wait keeps the event loop
    // turning, so the worker's lines can reach the page.
    auto page = std::make_unique<CDlgCheck>(true);
    page->show();
    EXPECT_TRUE(WaitUntil([&] { return !page->IsChecking(); }, "the check ends", 60s));
    return page;
  }
  // The two lines every check begins with.
  static std::string Head(const CDlgCheck& page) {
    // The system lines are taken from the page itself because they differ from machine to machine;
    // tests of their wording come further down.
    return page.OsLine() + "\r\n" + page.SystemTypeLine() + "  " + kVersion + "\r\n";
  }

  sim::WebServerSim site_;
};

TEST_F(SystemCheckTest, WebTestLogsEachAddressThatGivesNoAnswer) {
  const std::string closedHttp = ClosedAddress("http");
  const std::string closedHttps = ClosedAddress("https");
  struct Case {
    const char* name;
    std::string http, https, caFile;
    // The lines expected between the head and the service line, with the http address before the
    // https one.
    std::string failures;
    const char* shot;
  };
  const Case cases[] = {
      {"both answer", HttpHome(), HttpsHome(), "site-ca.pem", "", "system-check-no-service"},
      // Without the test authority the https site cannot be verified.
      {"https not trusted", HttpHome(), HttpsHome(), "", "连接网址" + HttpsHome() + "失败\r\n", "system-check-network"},
      {"http port closed", closedHttp, HttpsHome(), "site-ca.pem", "连接网址" + closedHttp + "失败\r\n", nullptr},
      {"both closed", closedHttp, closedHttps, "site-ca.pem",
       "连接网址" + closedHttp + "失败\r\n连接网址" + closedHttps + "失败\r\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseAddresses(c.http, c.https, c.caFile);
    const auto page = RunCheck();
    // The network hint appears once however many addresses failed, and not at all when none did.
    // The insert hint is there in each case because the smart-card service is missing.
    const std::string hints = c.failures.empty() ? kInsertHint : std::string(kNetworkHint) + kInsertHint;
    // The whole log is compared, so the order counts too: head, failed addresses, service, hints,
    // verdict.
    EXPECT_EQ(page->LogText(), Head(*page) + c.failures + kNoService + hints + kSomeProblem + "\r\n");
    EXPECT_EQ(page->StatusText(), GbkToQString(kSomeProblem));
    EXPECT_TRUE(GetDlgItem(page.get(), CDlgCheck::IDC_START)->isVisible());
    EXPECT_TRUE(GetDlgItem(page.get(), CDlgCheck::IDC_SETTING)->isVisible());
    if (c.shot) SaveClientShot(*page, c.shot);
  }
  // Each reachable page was asked for once, as a browser would ask.
  const auto https = site_.HttpsRequests();
  ASSERT_EQ(https.size(), 2u);  // the two cases that trust the authority
  for (const sim::SimHttpRequest& request : https) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/");
    EXPECT_EQ(request.Header("User-Agent").value_or(""), "Client");
  }
  // The first two cases use the open http port and the last two a closed one, which leaves two
  // requests.
  ASSERT_EQ(site_.Requests().size(), 2u);
  EXPECT_EQ(site_.Requests()[0].Header("User-Agent").value_or(""), "Client");
}

TEST_F(SystemCheckTest, ServiceThatDoesNotComeUpIsLoggedAndTheTerminalStepsSkipped) {
  testing_support::FakeTime time;
  struct Case {
    const char* name;
    bool startAccepted;
    // The calls expected at the service manager, in order. A refused start is not followed by
    // another query, while an accepted one is queried twice more.
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"start refused", false, {"open", "query", "start"}},
      // The manager says it runs, but no context can be made: not running.
      {"start accepted", true, {"open", "query", "start", "query", "query"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each case starts with an empty call list, so the lists can be compared whole.
    testing_support::FakeServiceControl service;
    service.startAccepted = c.startAccepted;
    platform::service::InstallServiceControl(&service);
    const auto page = RunCheck();
    // Both cases give the same log: for the user it makes no difference whether the start was
    // refused or had no effect.
    EXPECT_EQ(page->LogText(), Head(*page) + kNoService + kInsertHint + kSomeProblem + "\r\n");
    EXPECT_EQ(service.Calls(), c.calls);
    // The local fake ends with this round, so the fixture's own one is put back before its address
    // becomes stale.
    platform::service::InstallServiceControl(&serviceControl_);
  }
}

TEST_F(SystemCheckTest, ManualPageWaitsForTheStartButtonAndEachCheckStartsAfresh) {
  CDlgCheck page(false);
  page.show();
  auto* start = static_cast<QAbstractButton*>(GetDlgItem(&page, CDlgCheck::IDC_START));
  auto* setting = static_cast<QAbstractButton*>(GetDlgItem(&page, CDlgCheck::IDC_SETTING));
  ASSERT_NE(start, nullptr);
  ASSERT_NE(setting, nullptr);
  EXPECT_EQ(start->geometry(), QRect(40, 100, 120, 36));
  EXPECT_EQ(setting->geometry(), QRect(470, 158, 48, 22));
  EXPECT_EQ(setting->text(), GbkToQString("设置"));
  // The log box keeps a margin of 6 on the left, right and bottom: it begins at 200, and 200 plus
  // 6 is the 206 taken from the height.
  EXPECT_EQ(GetDlgItem(&page, CDlgCheck::IDC_LOG)->geometry(), QRect(6, 200, page.width() - 12, page.height() - 206));
  EXPECT_TRUE(page.StatusText().isEmpty());
  EXPECT_TRUE(page.LogText().empty());
  SaveClientShot(page, "system-check-manual");

  // The text is built once and compared after both runs, so a second check that appended to the
  // first one's log would fail.
  const std::string expected = Head(page) + kNoService + kInsertHint + kSomeProblem + "\r\n";
  for (int run = 1; run <= 2; ++run) {
    QTest::mouseClick(start, Qt::LeftButton);
    // One check at a time: the buttons go with the click.
    EXPECT_TRUE(page.IsChecking());
    EXPECT_FALSE(start->isVisible());
    EXPECT_FALSE(setting->isVisible());
    EXPECT_EQ(page.StatusText(), GbkToQString("检测中，请稍候......"));
    ASSERT_TRUE(WaitUntil([&] { return !page.IsChecking(); }, "the check ends", 60s));
    EXPECT_EQ(page.LogText(), expected) << "run " << run;
    EXPECT_TRUE(start->isVisible());
  }
  // Two runs with one http request each. Showing the manual page asked for nothing.
  EXPECT_EQ(site_.Requests().size(), 2u);
}

TEST_F(SystemCheckTest, SettingsButtonAsksTheMainWindowForTheSettingsAndCloses) {
  MessageSink main;
  // The sink lives on this function's stack, so the pointer has to be cleared before the function
  // ends.
  app_->m_pMainWnd = &main;
  CDlgCheck page(true);
  int result = 0;
  Driver driver(60000);
  driver.Then([&] {
    // The settings button is hidden while a check runs, so the step declines until the check is
    // over and only then clicks.
    if (page.IsChecking()) return false;
    QTest::mouseClick(static_cast<QAbstractButton*>(GetDlgItem(&page, CDlgCheck::IDC_SETTING)), Qt::LeftButton);
    return true;
  });
  driver.Start();
  result = page.DoModal();
  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(result, IDOK);
  // The message travels as an event and may still be queued when DoModal returns, so the event
  // loop has to run a little longer.
  EXPECT_TRUE(WaitUntil([&] { return !main.messages.empty(); }, "the main window hears of it"));
  // The settings are asked for exactly once and no other private message is sent.
  EXPECT_EQ(main.messages, std::vector<int>{WM_SHOW_SETTINGS});
  app_->m_pMainWnd = nullptr;
}

TEST_F(SystemCheckTest, ClosingMidCheckStopsTheWorkerAndShowsNothingMore) {
  // A site that takes the connection and never answers.
  platform::net::TcpListener silent;
  ASSERT_TRUE(silent.Listen(0));
  UseAddresses("http://127.0.0.1:" + std::to_string(silent.Port()) + "/", HttpsHome(), "site-ca.pem");

  auto page = std::make_unique<CDlgCheck>(true);
  page->show();
  // The accepted connection is kept in a variable that lives to the end of the test. Were it
  // closed, the request would fail and the check would move on.
  platform::net::TcpSocket held;
  // Accept waits only a millisecond at a time, so the page's events are still handled between the
  // tries.
  ASSERT_TRUE(WaitUntil([&] { return silent.Accept(held, 1ms) == platform::net::IoResult::Done; },
                        "the check asks the silent site"));
  const std::string head = Head(*page);
  // Waiting for these lines first makes the comparison after closing exact: anything beyond them
  // would have come late.
  ASSERT_TRUE(WaitUntil([&] { return page->LogText() == head; }, "the first two lines are shown"));

  QElapsedTimer closing;
  closing.start();
  // The dialog has to stop the worker before it returns, so the time measured includes the wait
  // for the thread.
  page->EndDialog(IDCANCEL);
  // The request under way ends early: far sooner than its time-outs.
  EXPECT_LT(closing.elapsed(), 20000);
  EXPECT_FALSE(page->isVisible());
  // The worker has ended: whatever it had posted is dropped.
  QCoreApplication::processEvents();
  EXPECT_EQ(page->LogText(), head);
  EXPECT_EQ(page->StatusText(), GbkToQString("检测中，请稍候......"));
  // The steps run in the order http, https, service. Neither of the later two was reached, because
  // the first was still waiting.
  EXPECT_TRUE(site_.HttpsRequests().empty());
  EXPECT_TRUE(serviceControl_.Calls().empty());
  page.reset();
}

// The naming rule of the Windows versions the check knows.
TEST(SystemCheckRules, WindowsVersionsAreNamedByPlatformVersionAndProductType) {
  struct Case {
    int platformId, major, minor;
    unsigned build;
    // No value stands for a product type that could not be read. Version 6.1 then gets an error
    // text in place of a name, while the rows for platforms 0 and 1 are named without it.
    std::optional<std::string> productType;
    const char* name;
    // The family is 1 from major version 6 on and 0 below it; a system that could not be read has
    // -1.
    int family;
    // For platform 2 this is the whole build number. For platform 1 it is the lowest byte:
    // 0x040003B6 ends in 0xB6, which is 182, and 950 is 0x3B6 and gives 182 as well. Platform 0
    // has no build text.
    const char* buildText;
  };
  const Case cases[] = {
      {2, 4, 0, 1381, "WinNT", "Windows NT", 0, "1381"},
      {2, 5, 0, 2195, "WinNT", "Windows 2000", 0, "2195"},
      {2, 5, 1, 2600, "WinNT", "Windows XP", 0, "2600"},
      {2, 5, 2, 3790, "ServerNT", "Windows Server 2003", 0, "3790"},
      {2, 6, 0, 6002, "WinNT", "Windows Vista", 1, "6002"},
      {2, 6, 0, 6002, "ServerNT", "Windows Server 2008", 1, "6002"},
      {2, 6, 1, 7601, "winnt", "Windows 7", 1, "7601"},
      {2, 6, 1, 7601, "LanmanNT", "Windows Server 2008 R2", 1, "7601"},
      {2, 6, 2, 9200, "WinNT", "Windows 8", 1, "9200"},
      {2, 6, 3, 9600, "WinNT", "Windows 8", 1, "9600"},
      {2, 6, 3, 9600, "ServerNT", "Windows Server 2012", 1, "9600"},
      {2, 10, 0, 19045, "WinNT", "Windows Vista", 1, "19045"},
      {2, 6, 1, 7601, std::nullopt, "无法获取操作系统注册表信息", 1, "7601"},
      {1, 4, 0, 0x040003B6, std::nullopt, "Windows 95", 0, "182"},
      {1, 4, 10, 0x040A07CE, std::nullopt, "Windows 98", 0, "206"},
      {1, 3, 95, 950, std::nullopt, "Windows 95", 0, "182"},
      {0, 3, 10, 0, std::nullopt, "Windows 3.1", 0, ""},
  };
  for (const Case& c : cases) {
    WindowsVersionInfo info;
    info.platformId = c.platformId;
    info.major = c.major;
    info.minor = c.minor;
    info.build = c.build;
    info.servicePack = "Service Pack 1";
    info.productType = c.productType;
    const OsVersion version = NameWindowsVersion(info);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(version.name, c.name);
    EXPECT_EQ(version.family, c.family);
    EXPECT_EQ(version.build, c.buildText);
    EXPECT_EQ(version.major, c.major);
    EXPECT_EQ(version.minor, c.minor);
    EXPECT_EQ(version.servicePack, "Service Pack 1");
  }
  WindowsVersionInfo unreadable;
  // With this flag off the name carries the error text itself, so a caller can show it without a
  // special case.
  unreadable.readable = false;
  const OsVersion none = NameWindowsVersion(unreadable);
  EXPECT_EQ(none.name, "无法获取操作系统信息");
  EXPECT_EQ(none.family, -1);
}

TEST(SystemCheckRules, OsLineHasOneOfThreeForms) {
  WindowsVersionInfo seven;
  seven.major = 6;
  seven.minor = 1;
  seven.build = 7601;
  seven.servicePack = "Service Pack 1";
  seven.productType = "WinNT";
  EXPECT_EQ(OsLine(NameWindowsVersion(seven)), "操作系统:Windows 7(6.1) 补丁号:Service Pack 1 编译版本:7601");
  // Only the product type is taken away, yet the line loses its service pack and build: the error
  // text is followed by the version alone.
  seven.productType.reset();
  EXPECT_EQ(OsLine(NameWindowsVersion(seven)), "无法获取操作系统注册表信息 版本号:6.1");
  // No product type is set here, and 5.1 still gets its name and the full form of the line.
  WindowsVersionInfo xp;
  xp.major = 5;
  xp.minor = 1;
  xp.build = 2600;
  xp.servicePack = "Service Pack 3";
  EXPECT_EQ(OsLine(NameWindowsVersion(xp)), "操作系统:Windows XP(5.1) 补丁号:Service Pack 3 编译版本:2600");
  WindowsVersionInfo unreadable;
  unreadable.readable = false;
  EXPECT_EQ(OsLine(NameWindowsVersion(unreadable)), "无法获取操作系统信息");
}

TEST(SystemCheckRules, LinuxNameComesFromOsReleaseAndTheVersionFromTheKernel) {
  struct Case {
    const char* release;
    const char* osRelease;
    const char* line;
  };
  // PRETTY_NAME wins over NAME, which is used when it stands alone. Either kind of quote is
  // removed and an escaped quote is resolved. With an empty file the system name from the call is
  // used. The version is the first two numbers of the release, so 6.8.9-arch1-1 gives 6.8, and a
  // release without numbers gives 0.0.
  const Case cases[] = {
      {"6.1.0-18-amd64", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "操作系统:Debian GNU/Linux 12 (bookworm)(6.1) 补丁号: 编译版本:6.1.0-18-amd64"},
      {"5.15.0", "NAME='Ubuntu'\n", "操作系统:Ubuntu(5.15) 补丁号: 编译版本:5.15.0"},
      {"6.8.9-arch1-1", "PRETTY_NAME=\"Arch \\\"rolling\\\"\"\n", "操作系统:Arch \"rolling\"(6.8) 补丁号: 编译版本:6.8.9-arch1-1"},
      // UTF-8 in the file, GBK in the line.
      {"4.19.90", reinterpret_cast<const char*>(u8"PRETTY_NAME=\"统信 UOS 20\"\n"),
       "操作系统:统信 UOS 20(4.19) 补丁号: 编译版本:4.19.90"},
      {"weird", "", "操作系统:Linux(0.0) 补丁号: 编译版本:weird"},
  };
  for (const Case& c : cases) {
    const OsVersion version = LinuxOsVersion("Linux", c.release, c.osRelease);
    EXPECT_EQ(version.family, 1);
    // A Linux system has no service pack, so its label stays in the line with nothing after it.
    EXPECT_EQ(OsLine(version), c.line);
  }
}

TEST(SystemCheckRules, SystemTypeFollowsTheMachine) {
  // The pair s390x and s390 shows that looking for 64 in the name would not be enough. No value
  // means that the machine name could not be read.
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {"x86_64", "系统类型:64 位"},  {"aarch64", "系统类型:64 位"}, {"ia64", "系统类型:64 位"},
      {"ppc64le", "系统类型:64 位"}, {"riscv64", "系统类型:64 位"}, {"s390x", "系统类型:64 位"},
      {"i686", "系统类型:32 位"},    {"armv7l", "系统类型:32 位"},  {"s390", "系统类型:32 位"},
      {std::nullopt, "获取系统类型失败"},
  };
  for (const auto& [machine, line] : cases) EXPECT_EQ(SystemTypeLine(machine), line) << machine.value_or("none");
}

TEST(SystemCheckRules, ThisMachineIsNamedByItsKernel) {
  // The expected text is built from uname in the test itself, so it holds on whichever machine
  // runs it.
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  const std::string release = names.release;
  const std::string line = OsLine(ReadOsVersion());
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(line.rfind("操作系统:", 0), 0u) << line;
  const std::string tail = " 补丁号: 编译版本:" + release;
  // The sizes are unsigned, so a line shorter than the tail would make the subtraction below wrap
  // round. The assertion stops the test before that.
  ASSERT_GE(line.size(), tail.size());
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
  EXPECT_EQ(ReadSystemTypeLine(), SystemTypeLine(std::string(names.machine)));
}

TEST(SystemCheckRules, LogLineIsCutAtItsLimit) {
  // This is the longest text that still fits: 1021 bytes and the two of the line end make 1023. In
  // the third check the b would be byte 1022 and is dropped, while the line end is always kept.
  const std::string a1021(1021, 'a');
  EXPECT_EQ(FormatLogLine("连接网址%s失败", "http://x/"), "连接网址http://x/失败\r\n");
  EXPECT_EQ(FormatLogLine("%s", a1021.c_str()), a1021 + "\r\n");
  EXPECT_EQ(FormatLogLine("%sb", a1021.c_str()), a1021 + "\r\n");
  // "连接网址" is 8 bytes: 1013 of the address fit.
  EXPECT_EQ(FormatLogLine("连接网址%s失败", std::string(2000, 'x').c_str()),
            "连接网址" + std::string(1013, 'x') + "\r\n");
  // The code is printed in capital hexadecimal digits without a prefix.
  EXPECT_EQ(FormatLogLine("错误码%X", 0x8010000Bu), "错误码8010000B\r\n");
}

}  // namespace
