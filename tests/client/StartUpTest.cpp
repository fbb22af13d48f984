// The client's start-up checks, the launcher repair, the notice lookups and
// the login loop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QtTest/QTest>
#include <fstream>

#include "CDlgLogin.h"
#include "CTarvoClientDlg.h"
#include "pages/CDlgCheck.h"
#include "ClientAppFixture.h"
#include "ClientFiles.h"
#include "controls/CAdvEdit.h"
#include "controls/CGdipButton.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "platform/fs/AppFolder.h"
#include "platform/lock/InstanceLock.h"
#include "sim/httpserver/SimHttpServer.h"
#include "support/FakeServiceControl.h"
#include "support/FakeTime.h"
#include "support/LockFaults.h"
#include "support/VersionedElf.h"

using namespace client_test;

namespace {

// The stream is a temporary, so the file is flushed and closed by the time Write returns and the
// client can read it at once. Opening it without append mode replaces any earlier content, which
// tests that write the same file twice rely on.
void Write(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

class StartUpTest : public ClientAppTest {
 protected:
  // The display name is global to the process, so it is set both before and after each test. A
  // name changed during one test then cannot reach the next.
  StartUpTest() { QGuiApplication::setApplicationDisplayName(GbkToQString("Tarvo客户端")); }
  ~StartUpTest() override { QGuiApplication::setApplicationDisplayName(GbkToQString("Tarvo客户端")); }
};

TEST_F(StartUpTest, SecondInstanceIsRefusedUnderTheProgramsName) {
  // The test takes the lock itself and so plays the client that is already running. The refusal
  // below therefore also shows that the lock excludes a second holder within one process.
  platform::InstanceLock first(kClientInstanceMutex);
  ASSERT_TRUE(first.Held());
  EXPECT_FALSE(app_->StartUpChecks({}));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, GbkToQString("应用程序已经在运行"));
  // The caption is the application name, not the display name that the fixture has set.
  EXPECT_EQ(boxes_[0].caption, QCoreApplication::applicationName());
  EXPECT_TRUE(first.Held());  // the running one is unaffected
}

// A lock file that cannot be used is a mutex that cannot be made: the
// client runs without it, and the cause is logged.
TEST_F(StartUpTest, LockFileThatCannotBeUsedLetsTheClientRunWithItsCauseLogged) {
  const std::filesystem::path file = platform::InstanceLockFile(kClientInstanceMutex);
  // A directory now occupies the path of the lock file, so opening it fails with the system's own
  // error text, which the log line must carry.
  std::filesystem::create_directory(file);
  // The capture has to be in place before the checks run, since the line is written during them.
  testing_support::StderrCapture log;
  EXPECT_TRUE(app_->StartUpChecks({}));
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"ClientControlTests: lock file " + file.string() + ": open: Is a directory"});
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(StartUpTest, MoreThanOneArgumentIsRefused) {
  EXPECT_FALSE(app_->StartUpChecks({"1", "2"}));
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("客户端参数错误")});
  EXPECT_NE(boxes_[0].caption, GbkToQString("Tarvo客户端"));
}

TEST_F(StartUpTest, TheOneArgumentIsReadAsAtoiReadsIt) {
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{}, 0}, {{"7"}, 7}, {{"abc"}, 0}, {{"12x"}, 12}, {{"-3"}, -3}, {{""}, 0}};
  for (const auto& [arguments, expected] : cases) {
    // No case expects 99, so a call that returned true without setting the type would fail the
    // comparison.
    int type = 99;
    EXPECT_TRUE(ClientTypeFromArguments(arguments, type));
    EXPECT_EQ(type, expected) << (arguments.empty() ? "(none)" : arguments[0]);
  }
  int type = 99;
  EXPECT_FALSE(ClientTypeFromArguments({"1", "2"}, type));
}

TEST_F(StartUpTest, RetryCounterOfSixSendsTheUserToTheDownloadPage) {
  // Five is still accepted and six is refused, so the two halves of this test pin the limit from
  // both sides.
  Write(folder_ / "retry.xml", "<?xml version=\"1.0\"?>\n<retry>5</retry>\n");
  {
    CTarvoClientApp* app = app_.get();
    EXPECT_TRUE(app->StartUpChecks({"0"}));
    EXPECT_TRUE(boxes_.empty());
    // Without this the second round would be refused because the lock is still held, and the retry
    // count would never be what decides.
    app->ExitInstance();  // lets the single-instance lock go
  }
  Write(folder_ / "retry.xml", "<?xml version=\"1.0\"?>\n<retry>6</retry>\n");
  // The same application object is asked again, so the count has to be read from the file at each
  // check and not remembered from the first round.
  EXPECT_FALSE(app_->StartUpChecks({"0"}));
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("客户端自动升级过程失败，请手动下载安装最新的客户端")});
  EXPECT_EQ(opened_, std::vector<QString>{QStringLiteral("http://127.0.0.1:9080/Download/")});
}

TEST_F(StartUpTest, LockIsReleasedAtTheEnd) {
  EXPECT_TRUE(app_->StartUpChecks({}));
  // Seeing the lock held first gives the last line its meaning: it is ExitInstance that lets it
  // go.
  EXPECT_TRUE(platform::InstanceLock::IsHeld(kClientInstanceMutex));
  app_->ExitInstance();
  EXPECT_FALSE(platform::InstanceLock::IsHeld(kClientInstanceMutex));
}

TEST_F(StartUpTest, ClosingTheLoginDialogEndsTheProgram) {
  EXPECT_TRUE(app_->StartUpChecks({}));
  Driver driver;
  // RunLoginLoop blocks until the dialogs are done, so the clicks are queued beforehand. A step
  // that returns false has not found its dialog yet and is tried again; true ends the step.
  driver.Then([&] {
    CDlgLogin* login = ActiveModal<CDlgLogin>();
    if (login == nullptr) return false;
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), GbkToQString("Tarvo客户端"));
    QTest::mouseClick(static_cast<CGdipButton*>(GetDlgItem(login, IDCANCEL)), Qt::LeftButton);
    return true;
  });
  driver.Start();
  app_->RunLoginLoop();
  EXPECT_TRUE(driver.Finished());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "cfg.xml"));  // nobody logged in
}

// A web site that serves the launcher.
class LauncherRepairTest : public StartUpTest {
 protected:
  // The handler reads status_ and served_ through this at each request, so a test can change the
  // answer between two downloads without a new server.
  LauncherRepairTest()
      : site_([this](const sim::SimHttpRequest& request) {
          sim::SimHttpReply reply;
          reply.contentType = "application/octet-stream";
          if (request.Path() != "/driver/client/Start") {
            reply.status = 404;
            return reply;
          }
          reply.status = status_;
          reply.body = served_;
          return reply;
        }) {
    // The server's port is known only once it runs, so the address is put into the settings here.
    SetOperatorValue("WebSiteAddress", "http://127.0.0.1:" + std::to_string(site_.Port()));
    // This matches the length of the default served_ body, so an unchanged fixture offers a
    // launcher that passes the size check.
    SetOperatorValue("LauncherSize", "4096");
  }
  std::string Launcher() const {
    std::string bytes;
    platform::ReadWholeFile(folder_ / "Start", bytes);
    return bytes;
  }
  int FilesInFolder() const {
    int n = 0;
    // The bool adds one for each regular file. Subfolders count as zero and are not searched.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) n += entry.is_regular_file();
    return n;
  }

  // served_ and status_ are declared before site_, so they exist when the server starts and
  // outlive it when members are destroyed in reverse order. The handler uses both.
  std::string served_ = testing_support::MakeVersionedElf({1, 0, 0, 1}, 4096, 'L');
  int status_ = 200;
  sim::SimHttpServer site_;
};

TEST_F(LauncherRepairTest, MissingLauncherIsDownloadedAndCanBeRun) {
  EXPECT_TRUE(app_->IsLauncherDamaged());
  app_->RepairLauncher();
  // The comparison is made inside EXPECT_TRUE so that a failure prints the size and not 4096 bytes
  // of binary.
  EXPECT_TRUE(Launcher() == served_) << Launcher().size() << " bytes";
  struct stat info {};
  ASSERT_EQ(::stat((folder_ / "Start").c_str(), &info), 0);
  // The mask drops the file type bits. The execute bits matter, because a downloaded file without
  // them could not be started.
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_FALSE(app_->IsLauncherDamaged());
  ASSERT_FALSE(site_.Requests().empty());
  // How many requests a repair makes is left open; only the path is fixed.
  for (const auto& request : site_.Requests()) EXPECT_EQ(request.Path(), "/driver/client/Start");
}

TEST_F(StartUpTest, LauncherBuiltWithTheClientIsNotRepaired) {
  // This test uses the plain start-up fixture, so LauncherSize is not set to 4096 here and the
  // real program is measured against the settings as they come.
  std::filesystem::copy_file(START_PROGRAM, folder_ / "Start");
  EXPECT_FALSE(app_->IsLauncherDamaged());
  // One extra byte is enough to count as damage.
  std::ofstream(folder_ / "Start", std::ios::app) << 'x';
  EXPECT_TRUE(app_->IsLauncherDamaged());
}

TEST_F(LauncherRepairTest, LauncherOfTheExpectedSizeIsLeftAlone) {
  // These bytes are no program at all, yet they stay: a launcher already in place is judged by its
  // size, while a download must also carry a version. The letter differs from the served one, so a
  // replacement would show.
  Write(folder_ / "Start", std::string(4096, 'K'));
  app_->RepairLauncher();
  EXPECT_EQ(Launcher(), std::string(4096, 'K'));
  EXPECT_TRUE(site_.Requests().empty());
}

TEST_F(LauncherRepairTest, BrokenDownloadNeverReplacesTheLauncher) {
  struct Case {
    const char* name;
    int status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"one byte short", 200, testing_support::MakeVersionedElf({1, 0, 0, 1}, 4095, 'L')},
      {"one byte long", 200, testing_support::MakeVersionedElf({1, 0, 0, 1}, 4097, 'L')},
      {"error page", 404, testing_support::MakeVersionedElf({1, 0, 0, 1}, 4096, 'E')},
      // The right size is not enough: it must be a program with a version.
      {"right size, no program", 200, std::string(4096, 'L')},
  };
  for (const Case& c : cases) {
    // Three bytes are not the expected 4096, so each round begins with a damaged launcher and a
    // download is really tried.
    Write(folder_ / "Start", "old");
    status_ = c.status;
    served_ = c.body;
    app_->RepairLauncher();
    EXPECT_EQ(Launcher(), "old") << c.name;
    EXPECT_EQ(FilesInFolder(), 2) << c.name;  // operator.xml and Start: no part left over
  }
}

TEST_F(LauncherRepairTest, WholeStartUpRestartsTheServiceRepairsTheLauncherAndEndsWithTheLogin) {
  testing_support::FakeTime time;
  testing_support::FakeServiceControl service;
  service.state = testing_support::FakeServiceControl::State::Running;
  // The fake is installed by address, so it has to be taken out again before this function ends
  // and the local object goes.
  platform::service::InstallServiceControl(&service);
  g_hBankOpened.Set();  // left over: the start-up makes both events afresh
  Driver driver;
  driver.Then([&] {
    CDlgLogin* login = ActiveModal<CDlgLogin>();
    if (login == nullptr) return false;
    QTest::mouseClick(static_cast<CGdipButton*>(GetDlgItem(login, IDCANCEL)), Qt::LeftButton);
    return true;
  });
  driver.Start();
  // False is the result of a complete run as well: the login loop has already run inside
  // InitInstance and nothing is left for a message loop to do.
  EXPECT_FALSE(app_->InitInstance({"3"}));
  platform::service::InstallServiceControl(nullptr);
  EXPECT_TRUE(driver.Finished());
  EXPECT_GE(service.CountOf("stop"), 1);
  EXPECT_GE(service.CountOf("start"), 1);
  EXPECT_TRUE(Launcher() == served_);  // the repair thread was joined at the end
  // The launcher and the notices come from the same site, so the notice request is searched for
  // among all the others.
  bool noticeRead = false;
  for (const auto& request : site_.Requests()) noticeRead = noticeRead || request.Path() == "/notice/g/";
  EXPECT_TRUE(noticeRead);
  // A wait of zero only asks for the state. The event set above must no longer be set.
  EXPECT_FALSE(g_hBankOpened.WaitFor(std::chrono::milliseconds(0)));
  // The test never calls ExitInstance, so the lock must have been released on the way out of
  // InitInstance.
  EXPECT_FALSE(platform::InstanceLock::IsHeld(kClientInstanceMutex));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(StartUpTest, NoticeUrlIsTheStoredLinkOrTheGeneralNoticePage) {
  {
    // The map is filled under its lock, and the inner block ends before the lookups so that they
    // do not run while the test holds it.
    std::lock_guard lock(app_->m_csNotice);
    app_->m_mapAllNotice["春节公告"] = "http://127.0.0.1:9080/notice/1.html";
  }
  EXPECT_EQ(GetNoticeUrl("春节公告"), "http://127.0.0.1:9080/notice/1.html");
  EXPECT_EQ(GetNoticeUrl("没有的公告"), "http://127.0.0.1:9080/notice/g/");
}

TEST_F(StartUpTest, UnreachableNoticeBoardLeavesTheMapsAsTheyWere) {
  // Nothing is expected to listen on port 1, so the connection fails.
  SetOperatorValue("WebSiteAddress", "http://127.0.0.1:1");
  app_->m_mapNewNotice["旧公告"] = "a";
  app_->m_mapAllNotice["旧公告"] = "a";
  ReadNoticeBoard(*app_);
  // The old entries survive only if the maps are not emptied before the new notices have arrived.
  EXPECT_EQ(app_->m_mapNewNotice.size(), 1u);
  EXPECT_EQ(app_->m_mapAllNotice.size(), 1u);
}

class LoginLoopTest : public AppServerClientTest {
 protected:
  // Logs in through the login dialog on top.
  bool LogIn() {
    // Until the dialog is up nothing is touched, so the driver can repeat the step. True means
    // only that the button was clicked; whether the login worked shows in the step that follows.
    CDlgLogin* login = ActiveModal<CDlgLogin>();
    if (login == nullptr) return false;
    auto* name = dynamic_cast<CAdvEdit*>(GetDlgItem(login, CDlgLogin::IDC_LOGIN_NAME));
    auto* password = dynamic_cast<CAdvEdit*>(GetDlgItem(login, CDlgLogin::IDC_PASSWORD));
    name->setText(QString::fromLatin1(kLoginName));
    password->setText(QString::fromLatin1(kPassword));
    QTest::mouseClick(static_cast<CGdipButton*>(GetDlgItem(login, CDlgLogin::IDC_LOGIN)), Qt::LeftButton);
    return true;
  }
};

TEST_F(LoginLoopTest, LoginOpensTheMainWindowAndLogoutShowsAFreshLoginDialog) {
  CDlgLogin* firstLogin = nullptr;
  Driver driver;
  driver.Then([&] {
          firstLogin = ActiveModal<CDlgLogin>();
          return LogIn();
        })
      .Then([&] {
        // The saved settings have the automatic system check on.
        CDlgCheck* check = ActiveModal<CDlgCheck>();
        if (check == nullptr) return false;
        EXPECT_TRUE(check->IsAutomatic());
        // The check page is modal and lies over the main window, so it must be closed before the
        // next step can find that window on top.
        check->EndDialog(IDCANCEL);
        return true;
      })
      .Then([&] {
        CTarvoClientDlg* main = ActiveModal<CTarvoClientDlg>();
        if (main == nullptr) return false;
        EXPECT_EQ(main->size(), QSize(1015, 734));
        EXPECT_EQ(app_->m_pMainWnd, main);
        auto* greeting = main->findChild<QLabel*>(QStringLiteral("greeting"));
        EXPECT_NE(greeting, nullptr);
        if (greeting != nullptr) {
          EXPECT_EQ(greeting->text(), GbkToQString("您好：张三"));
        }
        // The settings were read, written back and the city applied.
        EXPECT_EQ(app_->m_nAutoSys, 1);
        EXPECT_EQ(app_->m_strCityName, "重庆");
        std::string cfg;
        EXPECT_TRUE(platform::ReadWholeFile(folder_ / "cfg.xml", cfg));
        EXPECT_EQ(cfg, CfgXmlBytes(CfgValues{1, "重庆"}));
        SaveClientShot(*main, "main-window");
        main->EndDialog(IDOK);  // the logout
        return true;
      })
      .Then([&] {
        CDlgLogin* again = ActiveModal<CDlgLogin>();
        // The first dialog may still be found on top, so it is told apart by its address, which is
        // compared but never followed.
        if (again == nullptr || again == firstLogin) return false;
        // The field shows its prompt again, not the name typed in the first round.
        EXPECT_EQ(dynamic_cast<CAdvEdit*>(GetDlgItem(again, CDlgLogin::IDC_LOGIN_NAME))->text(),
                  GbkToQString("邮箱或手机号"));
        return LogIn();
      })
      .Then([&] {
        CDlgCheck* check = ActiveModal<CDlgCheck>();
        if (check == nullptr) return false;
        check->EndDialog(IDCANCEL);
        return true;
      })
      .Then([&] {
        CTarvoClientDlg* main = ActiveModal<CTarvoClientDlg>();
        if (main == nullptr) return false;
        // Closing with IDCANCEL ends the loop, where IDOK above led to another login.
        QTest::mouseClick(static_cast<CGdipButton*>(GetDlgItem(main, IDCANCEL)), Qt::LeftButton);
        return true;
      });
  driver.Start();
  app_->RunLoginLoop();
  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(app_->m_pMainWnd, nullptr);
}

TEST_F(LoginLoopTest, SavedSettingsAreKeptAndRewrittenInTheirForm) {
  // With the automatic check off no check page comes up, so the steps below go straight from the
  // login to the main window.
  Write(folder_ / "cfg.xml", "<autosys>0</autosys>");
  Driver driver;
  driver.Then([&] { return LogIn(); }).Then([&] {
    CTarvoClientDlg* main = ActiveModal<CTarvoClientDlg>();
    if (main == nullptr) return false;
    main->EndDialog(IDCANCEL);
    return true;
  });
  driver.Start();
  app_->RunLoginLoop();
  EXPECT_EQ(app_->m_nAutoSys, 0);
  EXPECT_EQ(app_->m_strCityName, "重庆");
  std::string cfg;
  EXPECT_TRUE(platform::ReadWholeFile(folder_ / "cfg.xml", cfg));
  // The value 0 is kept, while the missing declaration and city are added. The four escaped bytes
  // are the city name in GBK.
  EXPECT_EQ(cfg, "<?xml version=\"1.0\"?>\n<autosys>0</autosys>\n<cityname>\xD6\xD8\xC7\xEC</cityname>\n");
}

}  // namespace
