// The update page against the simulated update server: every result of the
// check and of the download (each file judged as the launcher judges it) with
// its label and buttons, the restart into the launcher, and a stalled server
// that never holds the window.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QtTest/QTest>

#include "ClientAppFixture.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "pages/CDlgUpdate.h"
#include "platform/fs/AppFolder.h"
#include "platform/net/Connectivity.h"
#include "sim/webserver/UpdateServerSim.h"
#include "support/QtWait.h"
#include "support/VersionedElf.h"

using namespace client_test;
using testing_support::WaitUntil;
using testing_support::WaitUntilEq;

namespace {

using sim::FileShape;
using sim::ManifestShape;

const std::string kMain = testing_support::MakeVersionedElf({1, 0, 0, 1}, 3000, 'm');
const std::string kCore = testing_support::MakeVersionedElf({1, 0, 0, 1}, 2000, 'c');
const std::string kNewMain = testing_support::MakeVersionedElf({1, 0, 0, 2}, 5000, 'M');
const std::string kNewCore = testing_support::MakeVersionedElf({1, 0, 0, 2}, 4000, 'C');

class UpdatePageTest : public ClientAppTest {
 protected:
  UpdatePageTest() {
    EXPECT_TRUE(platform::WriteFileAtomically(folder_ / "TarvoClient", kMain, 0755));
    EXPECT_TRUE(platform::WriteFileAtomically(folder_ / "libHTTP.so", kCore, 0755));
    server_.Offer({"1.0.0.2", kNewMain}, {"1.0.0.2", kNewCore});
    SetOperatorValue("UpdateBaseAddress", server_.BaseAddress());
  }
  ~UpdatePageTest() override { platform::InstallConnectivityProbe({}); }

  QString Label(const CDlgUpdate& page) const { return page.Status()->text(); }
  static QWidget* Button(const CDlgUpdate& page, int id) { return GetDlgItem(&page, id); }
  static bool Shown(const CDlgUpdate& page, int id) { return Button(page, id)->isVisible(); }
  // Waits until the label shows `gbk`.
  testing::AssertionResult LabelBecomes(const CDlgUpdate& page, const char* gbk) {
    return WaitUntilEq([&] { return Label(page); }, GbkToQString(gbk), gbk);
  }
  void Click(CDlgUpdate& page, int id) { QTest::mouseClick(Button(page, id), Qt::LeftButton); }
  std::string InFolder(const std::string& name) const {
    std::string bytes;
    if (!platform::ReadWholeFile(folder_ / name, bytes)) return "(none)";
    return bytes;
  }

  sim::UpdateServerSim server_;
};

TEST_F(UpdatePageTest, CheckResultsWithTheirLabelsAndButtons) {
  struct Row {
    const char* what;
    sim::UpdateOffer main;
    ManifestShape manifest;
    bool connected;
    const char* label;
    bool upgrade;
  };
  const Row rows[] = {
      {"same versions", {"1.0.0.1", kMain}, ManifestShape::Plain, true, "当前版本已经是最新，无需更新！", false},
      {"a newer program", {"1.0.0.2", kNewMain}, ManifestShape::Plain, true, "发现新版本可以升级", true},
      {"an older program", {"1.0.0.0", kMain}, ManifestShape::Plain, true, "发现新版本可以升级", true},
      {"manifest not XML", {"1.0.0.2", kNewMain}, ManifestShape::NotXml, true, "无法连接服务器，请稍后重试！", false},
      {"manifest past 4095 bytes", {"1.0.0.2", kNewMain}, ManifestShape::Oversized, true,
       "无法连接服务器，请稍后重试！", false},
      {"manifest not found", {"1.0.0.2", kNewMain}, ManifestShape::NotFound, true, "无法连接服务器，请稍后重试！",
       false},
      {"no connection", {"1.0.0.2", kNewMain}, ManifestShape::Plain, false, "无法连接服务器，请稍后重试！", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    server_.Offer(row.main, {"1.0.0.1", kCore});
    server_.SetManifestShape(row.manifest);
    platform::InstallConnectivityProbe([connected = row.connected](const std::string&) { return connected; });
    const std::size_t asked = server_.Fetched().size();
    CDlgUpdate page;
    page.show();
    ASSERT_TRUE(LabelBecomes(page, row.label));
    EXPECT_EQ(Shown(page, CDlgUpdate::IDC_UPGRADE), row.upgrade);
    EXPECT_FALSE(Shown(page, CDlgUpdate::IDC_RESTART));
    EXPECT_EQ(server_.Fetched().size(), asked + (row.connected ? 1 : 0));
    Click(page, IDCANCEL);  // its close button
  }
}

TEST_F(UpdatePageTest, UpgradeFetchesBothFilesAndOffersTheRestart) {
  server_.Offer({"1.0.0.2", kNewMain}, {"1.0.0.1", kCore});  // only the program differs
  CDlgUpdate page;
  page.show();
  ASSERT_TRUE(LabelBecomes(page, "发现新版本可以升级"));
  EXPECT_EQ(Button(page, CDlgUpdate::IDC_UPGRADE)->pos(), QPoint(220, 160));
  Click(page, CDlgUpdate::IDC_UPGRADE);
  // Gone before the download starts: a second click cannot start another.
  EXPECT_FALSE(Shown(page, CDlgUpdate::IDC_UPGRADE));
  ASSERT_TRUE(LabelBecomes(page, "升级完成，是否重启生效？"));
  EXPECT_TRUE(Shown(page, CDlgUpdate::IDC_RESTART));
  EXPECT_FALSE(Shown(page, CDlgUpdate::IDC_UPGRADE));
  EXPECT_EQ(Button(page, CDlgUpdate::IDC_RESTART)->pos(), QPoint(220, 160));
  EXPECT_TRUE(InFolder("TarvoClient.gz") == sim::GzipBytes(kNewMain));
  EXPECT_TRUE(InFolder("libHTTP.so.gz") == sim::GzipBytes(kCore));
  // The manifest again with the download: each file is judged by it.
  EXPECT_EQ(server_.Fetched(),
            (std::vector<std::string>{"updatei.xml", "updatei.xml", "TarvoClient.gz", "libHTTP.so.gz"}));
  // Only the compressed files stay: what was unpacked to check them is gone.
  EXPECT_EQ(InFolder("TarvoClient.uc"), "(none)");
  EXPECT_EQ(InFolder("libHTTP.so.uc"), "(none)");
  // The installed files stay: the launcher puts the new ones in place.
  EXPECT_TRUE(InFolder("TarvoClient") == kMain);
  SaveClientShot(page, "update-page-upgraded");
}

TEST_F(UpdatePageTest, FailedDownloadsSayWhy) {
  struct Row {
    const char* file;
    FileShape shape;
    // The program offered in place of the new one (else the new one).
    std::optional<std::string> program = std::nullopt;
  };
  const Row rows[] = {
      {"libHTTP.so", FileShape::Html404},
      {"libHTTP.so", FileShape::HtmlOk},  // an error page with 200 is no gzip file
      {"TarvoClient", FileShape::ServerError},
      {"TarvoClient", FileShape::ResetMidBody},
      // Fetched whole, then refused as the launcher would refuse it.
      {"TarvoClient", FileShape::Truncated},
      {"libHTTP.so", FileShape::BadCrc},
      {"TarvoClient", FileShape::DigestMismatch},
      {"libHTTP.so", FileShape::LongerThanDeclared},
      {"TarvoClient", FileShape::Good, testing_support::MakeVersionedElf({1, 0, 0, 3}, 5000, 'W')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file + std::string(" ") + std::to_string(static_cast<int>(row.shape)) +
                 (row.program ? " wrong note" : ""));
    server_.Offer({"1.0.0.2", std::string(row.file) == "TarvoClient" ? row.program.value_or(kNewMain) : kNewMain},
                  {"1.0.0.2", std::string(row.file) == "libHTTP.so" ? row.program.value_or(kNewCore) : kNewCore});
    server_.SetFileShape("TarvoClient", FileShape::Good);
    server_.SetFileShape("libHTTP.so", FileShape::Good);
    server_.SetFileShape(row.file, row.shape);
    std::filesystem::remove(folder_ / "TarvoClient.gz");
    std::filesystem::remove(folder_ / "libHTTP.so.gz");
    CDlgUpdate page;
    page.show();
    ASSERT_TRUE(LabelBecomes(page, "发现新版本可以升级"));
    Click(page, CDlgUpdate::IDC_UPGRADE);
    ASSERT_TRUE(LabelBecomes(page, "升级失败，请稍后重试！"));
    ASSERT_TRUE(testing_support::WaitForPostedEvents(&page));
    // No restart is offered into a launcher that would refuse the file.
    EXPECT_FALSE(Shown(page, CDlgUpdate::IDC_RESTART));
    EXPECT_FALSE(Shown(page, CDlgUpdate::IDC_UPGRADE));
    EXPECT_EQ(InFolder(row.file + std::string(".gz")), "(none)");
    EXPECT_EQ(InFolder(row.file + std::string(".uc")), "(none)");
    Click(page, IDCANCEL);  // its close button
  }
}

TEST_F(UpdatePageTest, FilesWithoutDigestsOverPlainHttpAreNotFetched) {
  // The launcher would not take them either.
  server_.SetManifestShape(ManifestShape::Plain);
  CDlgUpdate page;
  page.show();
  ASSERT_TRUE(LabelBecomes(page, "发现新版本可以升级"));
  Click(page, CDlgUpdate::IDC_UPGRADE);
  ASSERT_TRUE(LabelBecomes(page, "升级失败，请稍后重试！"));
  EXPECT_EQ(server_.Fetched(), (std::vector<std::string>{"updatei.xml", "updatei.xml"}));
  Click(page, IDCANCEL);  // its close button
}

TEST_F(UpdatePageTest, ButtonsAreHiddenFromTheMomentThePageShows) {
  CDlgUpdate page;
  page.show();
  // Before any event is handled, so before the check can report anything.
  EXPECT_EQ(Label(page), GbkToQString("正在检测版本，请稍后......"));
  EXPECT_FALSE(Shown(page, CDlgUpdate::IDC_UPGRADE));
  EXPECT_FALSE(Shown(page, CDlgUpdate::IDC_RESTART));
  ASSERT_TRUE(LabelBecomes(page, "发现新版本可以升级"));
  EXPECT_TRUE(Shown(page, CDlgUpdate::IDC_UPGRADE));
  Click(page, IDCANCEL);  // its close button
}

TEST_F(UpdatePageTest, RestartStartsTheLauncherByItsPathAndClosesTheMainWindow) {
  const std::filesystem::path record = folder_ / "launcher-argv.txt";
  ASSERT_TRUE(platform::WriteFileAtomically(
      folder_ / "Start",
      "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$#\" > \"" + record.string() + ".part\" && mv \"" + record.string() +
          ".part\" \"" + record.string() + "\"\n",
      0755));
  QDialog main;
  main.show();
  app_->m_pMainWnd = &main;
  CDlgUpdate page;
  page.show();
  ASSERT_TRUE(LabelBecomes(page, "发现新版本可以升级"));
  Click(page, CDlgUpdate::IDC_UPGRADE);
  ASSERT_TRUE(LabelBecomes(page, "升级完成，是否重启生效？"));
  Click(page, CDlgUpdate::IDC_RESTART);
  EXPECT_FALSE(page.isVisible());
  EXPECT_EQ(page.result(), QDialog::Accepted);
  ASSERT_TRUE(WaitUntil([&] { return !main.isVisible(); }, "the main window closes"));
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(record); }, "the launcher records its start"));
  std::string argv;
  ASSERT_TRUE(platform::ReadWholeFile(record, argv));
  EXPECT_EQ(argv, (folder_ / "Start").string() + "\n0\n");  // its full path, no argument
  app_->m_pMainWnd = nullptr;
}

TEST_F(UpdatePageTest, LauncherThatCannotStartLeavesThePageOpen) {
  QDialog main;
  main.show();
  app_->m_pMainWnd = &main;
  CDlgUpdate page;
  page.show();
  ASSERT_TRUE(LabelBecomes(page, "发现新版本可以升级"));
  Click(page, CDlgUpdate::IDC_UPGRADE);
  ASSERT_TRUE(LabelBecomes(page, "升级完成，是否重启生效？"));
  Click(page, CDlgUpdate::IDC_RESTART);  // there is no launcher in the folder
  ASSERT_TRUE(testing_support::WaitForPostedEvents(&page));
  EXPECT_TRUE(page.isVisible());
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(boxes_.empty());
  app_->m_pMainWnd = nullptr;
}

TEST_F(UpdatePageTest, StalledServerNeverHoldsThePage) {
  // The check hangs on a manifest that never ends; the page closes at once.
  server_.SetManifestShape(ManifestShape::Stalled);
  {
    CDlgUpdate page;
    page.show();
    ASSERT_TRUE(WaitUntilEq([&] { return server_.Fetched().size(); }, std::size_t{1}, "the manifest is asked for"));
    EXPECT_EQ(Label(page), GbkToQString("正在检测版本，请稍后......"));
    QElapsedTimer clock;
    clock.start();
    Click(page, IDCANCEL);  // its close button
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(page.isVisible());
  }
  // A download that hangs half-way: closing stops it, and nothing is saved.
  server_.SetManifestShape(ManifestShape::WithDigests);
  server_.SetFileShape("TarvoClient", FileShape::Stall);
  auto page = std::make_unique<CDlgUpdate>();
  page->show();
  ASSERT_TRUE(LabelBecomes(*page, "发现新版本可以升级"));
  QElapsedTimer clock;
  clock.start();
  Click(*page, CDlgUpdate::IDC_UPGRADE);
  EXPECT_LT(clock.elapsed(), 1000);  // the click returns at once
  ASSERT_TRUE(WaitUntilEq([&] { return server_.Fetched().size(); }, std::size_t{4}, "the download has begun"));
  ASSERT_TRUE(LabelBecomes(*page, "正在升级，请稍后......"));
  Click(*page, IDCANCEL);
  page.reset();  // its workers are stopped and joined before it goes
  EXPECT_EQ(InFolder("TarvoClient.gz"), "(none)");
}

}  // namespace
