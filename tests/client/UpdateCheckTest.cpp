// The update check against a simulated update server, and the main window's
// reminders that follow it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <filesystem>

#include "CAutoUpdater.h"
#include "CTarvoClientDlg.h"
#include "UpdateCheckRunner.h"
#include "ClientAppFixture.h"
#include "controls/GbkString.h"
#include "platform/fs/AppFolder.h"
#include "platform/net/Connectivity.h"
#include "platform/sync/Event.h"
#include "sim/httpserver/SimHttpServer.h"
#include "support/QtWait.h"

using namespace client_test;
using testing_support::WaitUntil;
using testing_support::WaitUntilEq;

namespace {

// The version stamped into the library's objects this test is linked with.
constexpr const char* kBuiltVersion = "1.0.0.1";

std::string Manifest(const std::string& main, const std::string& core) {
  return "<?xml version=\"1.0\"?>\n<main><new>" + main + "</new></main>\n<core><new>" + core + "</new></core>\n";
}

class UpdateCheckTest : public ClientAppTest {
 protected:
  UpdateCheckTest() {
    server_ = std::make_unique<sim::SimHttpServer>([this](const sim::SimHttpRequest& request) {
      release_.Wait();
      std::lock_guard lock(mutex_);
      if (request.Path() != "/driver/client/updatei.xml") return sim::SimHttpReply{404, "text/html", "<html/>"};
      return reply_;
    });
    SetOperatorValue("WebSiteAddress", "http://127.0.0.1:" + std::to_string(server_->Port()));
    SetOperatorValue("UpdateBaseAddress", "http://127.0.0.1:" + std::to_string(server_->Port()) + "/driver/client/");
    app_->m_nAutoSys = 0;
  }
  ~UpdateCheckTest() override {
    release_.Set();
    server_->Stop();
  }

  // Installs program and library files carrying the built version note.
  void InstallStampedFiles() {
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    std::filesystem::create_symlink(self, folder_ / "TarvoClient");
    std::filesystem::create_symlink(self, folder_ / "libHTTP.so");
  }
  void Serve(sim::SimHttpReply reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }
  void ServeManifest(const std::string& body) { Serve(sim::SimHttpReply{200, "text/xml", body}); }

  // Starts a check of `main` once the last one has ended (a start is refused
  // while a check runs) and returns when it has asked the server.
  void StartCheck(CTarvoClientDlg& main) {
    const std::size_t before = server_->Requests().size();
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (server_->Requests().size() == before) main.OnTimer(CTarvoClientDlg::IDT_UPDATE_CHECK);
          return server_->Requests().size() > before;
        },
        "a check starts"));
  }

  // Returns once the result of the last check has reached `main`: a next
  // check starts only after the last one handed its result over, and the
  // window takes posted calls in order. Leaves that next check running.
  void WaitUntilCheckReported(CTarvoClientDlg& main) {
    StartCheck(main);
    ASSERT_TRUE(testing_support::WaitForPostedEvents(&main));
  }

  std::mutex mutex_;
  platform::Event release_{platform::Event::Reset::Manual, true};  // cleared: the server holds its replies
  sim::SimHttpReply reply_;
  std::unique_ptr<sim::SimHttpServer> server_;
};

TEST_F(UpdateCheckTest, LocalVersionsComeFromTheFilesVersionNotes) {
  EXPECT_EQ(CAutoUpdater().LocalMainVersion(), "");
  InstallStampedFiles();
  const CAutoUpdater updater;
  EXPECT_EQ(updater.LocalMainVersion(), kBuiltVersion);
  EXPECT_EQ(updater.LocalCoreVersion(), kBuiltVersion);
  EXPECT_EQ(CAutoUpdater::GetFileVersion((folder_ / "operator.xml").string()), "");
  EXPECT_EQ(CAutoUpdater::GetFileVersion((folder_ / "missing").string()), "");
}

TEST_F(UpdateCheckTest, CheckUpdateResults) {
  InstallStampedFiles();
  const std::string same = Manifest(kBuiltVersion, kBuiltVersion);
  struct Case {
    const char* what;
    sim::SimHttpReply reply;
    int expected;
  };
  const Case cases[] = {
      {"both equal", {200, "text/xml", same}, 6},
      {"core differs", {200, "text/xml", Manifest(kBuiltVersion, "1.0.0.2")}, 0},
      {"older main", {200, "text/xml", Manifest("0.9.0.0", kBuiltVersion)}, 0},
      {"leading zero", {200, "text/xml", Manifest("1.0.0.01", kBuiltVersion)}, 0},
      {"no core/new", {200, "text/xml", "<main><new>1.0.0.1</new></main><core/>"}, 3},
      {"not XML", {200, "text/xml", "<main><new>1.0.0.1</new>"}, 3},
      {"empty", {200, "text/xml", ""}, 3},
      // Only a success is read: an error page is a manifest that could not be fetched.
      {"error page", {500, "text/html", "<html><body>error</body></html>"}, 2},
      {"manifest with an error status", {404, "text/xml", same}, 2},
      {"past 4095 bytes", {200, "text/xml", same + "<!--" + std::string(4096, 'x') + "-->"}, 3},
      {"zero byte ends the text", {200, "text/xml", same + std::string(1, '\0') + "<broken"}, 6},
  };
  for (const Case& c : cases) {
    Serve(c.reply);
    EXPECT_EQ(CAutoUpdater().CheckUpdate(), c.expected) << c.what;
  }
  const auto requests = server_->Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().Header("User-Agent").value_or(""), "UpdateAgent");
}

TEST_F(UpdateCheckTest, CheckUpdateWithoutServerAddressOrConnection) {
  const std::uint16_t port = server_->Port();
  server_->Stop();
  EXPECT_EQ(CAutoUpdater().CheckUpdate(), 2);
  SetOperatorValue("UpdateBaseAddress", "file:///tmp:" + std::to_string(port) + "/");
  EXPECT_EQ(CAutoUpdater().CheckUpdate(), 1);
  SetOperatorValue("UpdateBaseAddress", "");
  SetOperatorValue("WebSiteAddress", "");
  EXPECT_EQ(CAutoUpdater().CheckUpdate(), 1);
}

TEST_F(UpdateCheckTest, WithoutAnUpdateAddressTheWebSitesSchemeAndPortAreKept) {
  InstallStampedFiles();
  ServeManifest(Manifest(kBuiltVersion, kBuiltVersion));
  SetOperatorValue("UpdateBaseAddress", "");  // the site runs on the server's own port
  EXPECT_EQ(CAutoUpdater().CheckUpdate(), 6);
  ASSERT_FALSE(server_->Requests().empty());
  EXPECT_EQ(server_->Requests().back().Path(), "/driver/client/updatei.xml");
}

TEST_F(UpdateCheckTest, NoConnectionGivesOneWithoutARequest) {
  InstallStampedFiles();
  ServeManifest(Manifest(kBuiltVersion, "1.0.0.2"));
  platform::InstallConnectivityProbe([](const std::string&) { return false; });
  EXPECT_EQ(CAutoUpdater().CheckUpdate(), 1);
  platform::InstallConnectivityProbe({});
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_EQ(CAutoUpdater().CheckUpdate(), 0);
}

class UpdateReminderTest : public UpdateCheckTest, public testing::WithParamInterface<int> {};

TEST_P(UpdateReminderTest, NewerVersionRemindsAfterEachTenMinuteCheck) {
  const int retries = GetParam();
  ASSERT_TRUE(platform::WriteFileAtomically(folder_ / "retry.xml", "<retry>" + std::to_string(retries) + "</retry>"));
  InstallStampedFiles();
  ServeManifest(Manifest("1.0.0.9", kBuiltVersion));
  CTarvoClientDlg main;
  main.show();
  const QString expected = GbkToQString(retries > 3 ? "当前的客户端版本过低，请下载安装最新的客户端"
                                                     : "当前的客户端版本过低，请重启客户端自动升级");
  for (std::size_t round = 1; round <= 2; ++round) {
    main.OnTimer(CTarvoClientDlg::IDT_UPDATE_CHECK);
    ASSERT_TRUE(WaitUntilEq([&] { return boxes_.size(); }, round, "the reminder box of this round"));
    EXPECT_EQ(boxes_.back().text, expected);
  }
  if (retries > 3) {
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[0], QString::fromStdString("http://127.0.0.1:" + std::to_string(server_->Port()) + "/Download/"));
  } else {
    EXPECT_TRUE(opened_.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(RetryCounts, UpdateReminderTest, testing::Values(3, 4));

TEST_F(UpdateCheckTest, UpToDateOrFailedChecksStaySilent) {
  InstallStampedFiles();
  CTarvoClientDlg main;
  main.show();
  for (const std::string& body : {Manifest(kBuiltVersion, kBuiltVersion), std::string("<html/>")}) {
    ServeManifest(body);
    StartCheck(main);
    WaitUntilCheckReported(main);
    // A reminder would be on its way now.
    EXPECT_FALSE(main.findChild<QTimer*>(QStringLiteral("timer%1").arg(CTarvoClientDlg::IDT_UPDATE_REMINDER))
                     ->isActive());
    EXPECT_TRUE(boxes_.empty());
  }
}

TEST_F(UpdateCheckTest, StalledServerNeverFreezesTheWindow) {
  Serve(sim::SimHttpReply{200, "text/xml", Manifest("9.9.9.9", "9.9.9.9"), sim::SimHttpReply::Delivery::Stall, 10});
  {
    CTarvoClientDlg main;
    main.show();
    QElapsedTimer clock;
    clock.start();
    main.OnTimer(CTarvoClientDlg::IDT_UPDATE_CHECK);
    main.OnTimer(CTarvoClientDlg::IDT_UPDATE_CHECK);  // the first still runs: not started twice
    // The stalled check itself lasts until the server stops.
    EXPECT_LT(clock.elapsed(), 5000);
    ASSERT_TRUE(WaitUntilEq([&] { return server_->Requests().size(); }, std::size_t{1}, "the manifest is asked for"));
    // The window closes while the check still waits.
  }
  server_->Stop();  // the check ends and finds no window to report to
}

// One check at a time: a start is refused while the last check waits for its
// server, and taken again once that check has handed its result over.
TEST_F(UpdateCheckTest, RunnerTakesOneCheckAtATime) {
  InstallStampedFiles();
  ServeManifest(Manifest("1.0.0.9", kBuiltVersion));
  release_.Clear();
  QObject receiver;
  std::vector<int> results;
  UpdateCheckRunner runner(&receiver, [&](int result) { results.push_back(result); });
  ASSERT_TRUE(runner.Start());
  ASSERT_TRUE(WaitUntilEq([&] { return server_->Requests().size(); }, std::size_t{1}, "the first check asks"));
  EXPECT_TRUE(runner.IsRunning());
  EXPECT_FALSE(runner.Start());
  release_.Set();
  ASSERT_TRUE(WaitUntilEq([&] { return results.size(); }, std::size_t{1}, "the first result"));
  EXPECT_EQ(results[0], 0);  // a newer program
  EXPECT_FALSE(runner.IsRunning());
  ASSERT_TRUE(runner.Start());
  ASSERT_TRUE(WaitUntilEq([&] { return results.size(); }, std::size_t{2}, "the second result"));
  EXPECT_EQ(server_->Requests().size(), 2u);
}

}  // namespace
