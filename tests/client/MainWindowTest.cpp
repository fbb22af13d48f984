// The main window: panes and tabs, private messages, the notice line, links,
// the menu and its timers.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QtTest/QTest>

#include "CDlgSyscfg.h"
#include "CTarvoClientDlg.h"
#include "ClientMessages.h"
#include "ListPageFixture.h"
#include "OperatorSite.h"
#include "MsgDialog.h"
#include "controls/ClientMessageBox.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "pages/CDlgCheck.h"
#include "pages/CDlgUpdate.h"
#include "platform/http/HttpFetch.h"
#include "protocol/NoticeReport.h"
#include "sim/webserver/SimDemoSite.h"
#include "sim/webserver/WebServerSim.h"
#include "support/QtWait.h"

using namespace client_test;
using testing_support::WaitUntil;
using testing_support::WaitUntilEq;

namespace {

using D = CTarvoClientDlg;

// The supplementary recharge and points pages query the simulated
// application server (empty lists) whenever they are shown.
class MainWindowTest : public ListPageTest {
 protected:
  MainWindowTest() {
    // Keeps the automatic check from opening a modal dialog in tests that do not ask for it. The
    // test of that check sets it to 1 before Open().
    app_->m_nAutoSys = 0;
    app_->m_LoginResponse.username = "张三";
  }
  // The body runs before `main_` is destroyed, so the application is not left with a pointer to a
  // deleted window.
  ~MainWindowTest() override { app_->m_pMainWnd = nullptr; }

  // Shows the window (its initialisation runs then) as the login loop's.
  void Open() {
    // The window is made here and not in the constructor, so a test can first set notices, options
    // or addresses that the initialisation reads. The application's pointer is set before show(),
    // so it is in place while that runs.
    main_ = std::make_unique<CTarvoClientDlg>();
    app_->m_pMainWnd = main_.get();
    main_->show();
  }
  CGdipButton* Button(int id) const { return dynamic_cast<CGdipButton*>(GetDlgItem(main_.get(), id)); }
  // Timers carry their id in the object name, "timer" followed by the number.
  QTimer* Timer(int id) const { return main_->findChild<QTimer*>(QStringLiteral("timer%1").arg(id)); }
  // The index of the one visible page; -1 when none or several are.
  int VisiblePage() const {
    int shown = -1;
    const auto pages = main_->Pages();
    for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
      // Asks relative to the window, so a page counts by its own state and that of its parents up
      // to the window.
      if (!pages[i]->isVisibleTo(main_.get())) continue;
      if (shown != -1) return -1;
      shown = i;
    }
    return shown;
  }
  // The tab that shows its selected picture now, 0 for none.
  int SelectedTabId() const {
    // The current tab can be kept while it is drawn unselected, as on the profile and password
    // panes, so both conditions are tested.
    const CGdipButton* tab = main_->CurrentTab();
    return tab != nullptr && tab->IsSelected() ? GetDlgCtrlID(tab) : 0;
  }
  void SetNotices(std::map<CString, CString> notices) {
    // Both maps are changed under one lock, so a reader that takes it sees them match. The copy
    // comes before the move, which would leave `notices` empty.
    std::lock_guard lock(app_->m_csNotice);
    app_->m_mapNewNotice = notices;
    app_->m_mapAllNotice = std::move(notices);
  }

  std::unique_ptr<CTarvoClientDlg> main_;
};

// The order is that of main_->Pages(), because these values are compared with indices into it. The
// login tests use another kPassword, so this one is written as Page::kPassword.
enum Page { kRecharge, kAccount, kRecords, kPayLife, kPoints, kBuCZ, kProfile, kPassword, kPromotion, kBind };

TEST_F(MainWindowTest, OpensOnTheRechargePaneWithThePagesInTheContentArea) {
  Open();
  EXPECT_EQ(main_->size(), QSize(1015, 734));
  EXPECT_EQ(VisiblePage(), kRecharge);
  EXPECT_EQ(SelectedTabId(), D::IDC_TAB_RECHARGE);
  EXPECT_TRUE(Button(D::IDC_TAB_RECHARGE)->IsSelected());
  const auto pages = main_->Pages();
  // These two pages start 36 pixels lower than the others and are 36 shorter, so both kinds end at
  // the same edge: 165 + 530 = 129 + 566 = 695.
  EXPECT_EQ(pages[kRecharge]->geometry(), QRect(177, 165, 838, 530));
  EXPECT_EQ(pages[kAccount]->geometry(), QRect(177, 165, 838, 530));
  for (int i = kRecords; i <= kBind; ++i) EXPECT_EQ(pages[i]->geometry(), QRect(177, 129, 838, 566)) << i;
  for (int id : {D::IDC_TAB_PROMOTION, D::IDC_TAB_SPARE, D::IDC_LOTTERY, D::IDC_ADD, D::IDC_MANAGE, D::IDC_LOGOUT,
                 D::IDC_BIND, D::IDC_SUBTAB_ACCOUNT, D::IDC_SUBTAB_RECHARGE}) {
    // The buttons exist and can be clicked by code; they are just not shown.
    EXPECT_FALSE(Button(id)->isVisibleTo(main_.get())) << id;
  }
  EXPECT_TRUE(Button(D::IDC_PROFILE)->isVisibleTo(main_.get()));
  EXPECT_EQ(Button(D::IDC_TAB_RECHARGE)->size(), QSize(167, 38));
  EXPECT_EQ(Button(D::IDC_MENU)->ToolTipText(), GbkToQString("主菜单"));
  EXPECT_EQ(Button(D::IDC_MAIL)->text(), QStringLiteral("service@tarvo.example"));
  EXPECT_EQ(main_->findChild<QLabel*>(QStringLiteral("greeting"))->text(), GbkToQString("您好：张三"));
  EXPECT_EQ(main_->findChild<QLabel*>(QStringLiteral("telephone"))->text(),
            GbkToQString("客服电话：") + QStringLiteral("400-000-0000"));
  // No version notes in the test's folder: both versions are empty.
  EXPECT_EQ(app_->m_strVersion, "主程序版本： 核心版本：");
  // The timer exists even with the automatic check off, but does not run.
  EXPECT_FALSE(Timer(D::IDT_AUTO_CHECK)->isActive());
  // QTimer counts in milliseconds: 5 seconds for the notice line and 10 minutes for the update
  // check.
  EXPECT_EQ(Timer(D::IDT_NOTICE)->interval(), 5000);
  EXPECT_EQ(Timer(D::IDT_UPDATE_CHECK)->interval(), 600000);
  EXPECT_TRUE(Timer(D::IDT_UPDATE_CHECK)->isActive());
}

TEST_F(MainWindowTest, EachButtonShowsItsPaneAndSelectsItsTab) {
  struct Step {
    int button;
    int page;
    int tab;     // 0: no tab selected
    int subTab;  // 0: none selected
    bool subButtons;
  };
  // The steps run in one window, so each also proves that the selection left by the step before is
  // gone. The order mixes panes with and without sub-tabs for that reason.
  const Step steps[] = {
      {D::IDC_TAB_RECORDS, kRecords, D::IDC_TAB_RECORDS, 0, false},
      {D::IDC_SUBTAB_ACCOUNT, kAccount, D::IDC_TAB_RECHARGE, D::IDC_SUBTAB_ACCOUNT, true},
      {D::IDC_TAB_POINTS, kPoints, D::IDC_TAB_POINTS, 0, false},
      {D::IDC_TAB_RECHARGE, kRecharge, D::IDC_TAB_RECHARGE, D::IDC_SUBTAB_RECHARGE, true},
      {D::IDC_TAB_PAYLIFE, kPayLife, D::IDC_TAB_PAYLIFE, 0, false},
      {D::IDC_PROFILE, kProfile, 0, 0, false},
      {D::IDC_TAB_BUCZ, kBuCZ, D::IDC_TAB_BUCZ, 0, false},
      {D::IDC_SUBTAB_RECHARGE, kRecharge, D::IDC_TAB_RECHARGE, D::IDC_SUBTAB_RECHARGE, true},
      {D::IDC_PASSWORD, Page::kPassword, 0, 0, false},
      {D::IDC_TAB_PROMOTION, kPromotion, D::IDC_TAB_PROMOTION, 0, false},
      {D::IDC_BIND, kBind, 0, 0, false},
  };
  const int allTabs[] = {D::IDC_TAB_RECHARGE, D::IDC_TAB_RECORDS, D::IDC_TAB_POINTS,      D::IDC_TAB_BUCZ,
                         D::IDC_TAB_PAYLIFE,  D::IDC_TAB_PROMOTION, D::IDC_SUBTAB_ACCOUNT, D::IDC_SUBTAB_RECHARGE};
  Open();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.button);
    // click() also works on a hidden button, which the sub-tabs, the promotion tab and the bind
    // button are.
    Button(step.button)->click();
    EXPECT_EQ(VisiblePage(), step.page);
    EXPECT_EQ(SelectedTabId(), step.tab);
    for (int tab : allTabs) {
      // On the recharge and account panes two tabs are selected at once, the main one and its
      // sub-tab. On the profile, password and bind panes there is none.
      EXPECT_EQ(Button(tab)->IsSelected(), tab == step.tab || tab == step.subTab) << tab;
    }
    EXPECT_EQ(Button(D::IDC_PROFILE)->isVisibleTo(main_.get()), step.subButtons);
    EXPECT_EQ(Button(D::IDC_PASSWORD)->isVisibleTo(main_.get()), step.subButtons);
    // The sub-tabs themselves stay hidden.
    EXPECT_FALSE(Button(D::IDC_SUBTAB_ACCOUNT)->isVisibleTo(main_.get()));
  }
}

TEST_F(MainWindowTest, PointsAndSupplementaryTabsQueryEachTimeTheyAreChosen) {
  Open();
  // Alternating the two tabs means that each is left before it is chosen again.
  for (int i = 0; i < 2; ++i) {
    QTest::mouseClick(Button(D::IDC_TAB_POINTS), Qt::LeftButton);
    QTest::mouseClick(Button(D::IDC_TAB_BUCZ), Qt::LeftButton);
  }
  QTest::mouseClick(Button(D::IDC_TAB_RECORDS), Qt::LeftButton);
  // Two visits give two forms with each code, so opening the window and the later click on the
  // records tab add none.
  EXPECT_EQ(Forms("JFSE").size(), 2u);
  EXPECT_EQ(Forms("BCZOS").size(), 2u);
}

TEST_F(MainWindowTest, PostedMessagesReturnToRechargeAndShowTheNewCity) {
  Open();
  Button(D::IDC_TAB_RECORDS)->click();
  PostToMainWindow(WM_SHOW_RECHARGE);
  // A posted message is handled when the event loop next runs, so the page is waited for and not
  // checked at once.
  ASSERT_TRUE(WaitUntilEq([&] { return VisiblePage(); }, kRecharge, "message 1128 shows the recharge page"));
  EXPECT_EQ(SelectedTabId(), D::IDC_TAB_RECHARGE);

  // The card recharge link goes through the same message.
  Button(D::IDC_TAB_RECORDS)->click();
  QTest::mouseClick(Button(D::IDC_CARD_RECHARGE), Qt::LeftButton);
  ASSERT_TRUE(WaitUntilEq([&] { return VisiblePage(); }, kRecharge, "the card recharge link shows the recharge page"));

  // The message carries no city; the pages take the name from the application, so it is set before
  // posting.
  app_->m_strCityName = "深圳";
  PostToMainWindow(WM_CITY_CHANGED);
  // Both pages have a city button under the same id, and both must follow the one message.
  for (CSubDlg* page : {static_cast<CSubDlg*>(&main_->RechargePage()), static_cast<CSubDlg*>(&main_->AccountPage())}) {
    auto* city = dynamic_cast<CGdipButton*>(GetDlgItem(page, CDlgRecharge::IDC_CITY));
    ASSERT_NE(city, nullptr);
    EXPECT_TRUE(WaitUntilEq([&] { return city->text(); }, GbkToQString("深圳"), "message 1126 shows the new city"));
  }
}

TEST_F(MainWindowTest, AccountPageRechargeButtonReturnsToTheRechargePane) {
  Open();
  Button(D::IDC_SUBTAB_ACCOUNT)->click();
  ASSERT_EQ(VisiblePage(), kAccount);
  // The button belongs to the page, not the window, so the request to change panes travels as a
  // posted message.
  QTest::mouseClick(dynamic_cast<CGdipButton*>(GetDlgItem(&main_->AccountPage(), CDlgMyTarvo::IDC_RECHARGE)),
                    Qt::LeftButton);
  ASSERT_TRUE(WaitUntilEq([&] { return VisiblePage(); }, kRecharge, "message 1128 shows the recharge page"));
  EXPECT_EQ(SelectedTabId(), D::IDC_TAB_RECHARGE);
}

TEST_F(MainWindowTest, NoticeLineCyclesThroughTheTitlesInKeyOrder) {
  // Keys in GBK byte order: "票价" (C6B1) < "新卡" (D0C2) < "周末" (D6DC).
  SetNotices({{"新卡", "http://127.0.0.1:9080/n/2"}, {"周末", "http://127.0.0.1:9080/n/3"},
              {"票价", "http://127.0.0.1:9080/n/1"}});
  Open();
  CGdipButton* line = Button(D::IDC_NOTICE);
  EXPECT_EQ(line->text(), GbkToQString("票价"));
  // Four ticks over three titles: the third returns to the first title and the fourth shows that
  // the cycle goes on.
  for (const char* title : {"新卡", "周末", "票价", "新卡"}) {
    // Calls the handler directly, so the test need not wait 5 seconds for a change.
    main_->OnTimer(D::IDT_NOTICE);
    EXPECT_EQ(line->text(), GbkToQString(title));
  }
  QTest::mouseClick(line, Qt::LeftButton);
  ASSERT_EQ(opened_.size(), 1u);
  // The address opened is the one of the title on the line at that moment.
  EXPECT_EQ(opened_[0], QStringLiteral("http://127.0.0.1:9080/n/2"));
}

TEST_F(MainWindowTest, NoticeLineFallsBackToTheGeneralNoticePageWithoutNotices) {
  Open();
  CGdipButton* line = Button(D::IDC_NOTICE);
  EXPECT_EQ(line->text(), GbkToQString("点击查看所有历史公告"));
  // A tick without notices leaves the fallback text in place.
  main_->OnTimer(D::IDT_NOTICE);
  EXPECT_EQ(line->text(), GbkToQString("点击查看所有历史公告"));
  const QImage shown = line->grab().toImage();
  bool blue = false;
  for (int x = 0; x < shown.width() && !blue; ++x) {
    // Both loops stop at the first pixel of exactly this colour. Antialiased edges blend with the
    // background, so one fully covered pixel is enough.
    for (int y = 0; y < shown.height() && !blue; ++y) blue = shown.pixelColor(x, y) == QColor(0, 102, 204);
  }
  EXPECT_TRUE(blue) << "the fallback text is drawn in (0, 102, 204)";
  openSucceeds_ = false;  // a notice that cannot be opened is silent
  QTest::mouseClick(line, Qt::LeftButton);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], QString::fromStdString(OperatorPage("notice/g/")));
  EXPECT_TRUE(boxes_.empty());
  // A notice arriving later replaces the fallback.
  SetNotices({{"新卡", "http://127.0.0.1:9080/n/2"}});
  // The line takes up new notices at the next tick, not when the map changes.
  main_->OnTimer(D::IDT_NOTICE);
  EXPECT_EQ(line->text(), GbkToQString("新卡"));
}

TEST_F(MainWindowTest, LinksOpenTheirPagesAndReportFailuresWithTheirTexts) {
  Open();
  struct Link {
    int id;
    const char* address;
    const char* failurePrefix;  // GBK; the box text is this followed by the address
  };
  const Link links[] = {
      {D::IDC_MOBILE, "http://127.0.0.1:9080/ServePerson/shoujichongzhi.html", "无法打开网址"},
      {D::IDC_PHONE, "http://127.0.0.1:9080/ServePerson/dianhuachongzhi.html", "无法打开网址"},
      {D::IDC_UTILITY, "http://127.0.0.1:9080/ServePerson/sdmjf.html", "无法打开网址"},
      {D::IDC_LOTTERY, "http://127.0.0.1:9080/lottery/", "无法打开网址"},
      {D::IDC_CHAT1, "http://127.0.0.1:9080/chat/1", ""},
      {D::IDC_CHAT3, "http://127.0.0.1:9080/chat/3", ""},
      {D::IDC_MESSAGE, "http://127.0.0.1:9080/else/message.html", ""},
  };
  // The links run once with opening allowed and once with it failing. A failure must add a box but
  // not change the address tried.
  for (bool succeeds : {true, false}) {
    openSucceeds_ = succeeds;
    for (const Link& link : links) {
      SCOPED_TRACE(link.id);
      // Both records grow with each click, so they are emptied to keep the counts below at one.
      opened_.clear();
      boxes_.clear();
      // click() and not a mouse click, since the lottery button is hidden.
      Button(link.id)->click();
      ASSERT_EQ(opened_.size(), 1u);
      EXPECT_EQ(opened_[0], QString::fromLatin1(link.address));
      if (succeeds) {
        EXPECT_TRUE(boxes_.empty());
      } else {
        ASSERT_EQ(boxes_.size(), 1u);
        // With an empty prefix the box shows the address alone.
        EXPECT_EQ(boxes_[0].text, GbkToQString(link.failurePrefix) + QString::fromLatin1(link.address));
      }
    }
  }
}

// The demo's web site with the settings the demo writes: every page the
// window's links open answers, and so do the notices of its board.
TEST_F(MainWindowTest, DemoSiteAnswersEveryLinkAndNoticeOfTheWindow) {
  sim::WebServerSim site;
  sim::AddSimDemoSite(site);
  const std::string address = site.Address();
  // The addresses are set before the window opens and come from the running site, so the links
  // lead to this server.
  SetOperatorValue("WebSiteAddress", address);
  SetOperatorValue("LotterySite", address + "/lottery/");
  for (const char* n : {"1", "2", "3"}) SetOperatorValue(std::string("ChatAddress") + n, address + "/chat/" + n);
  ForgetLastNotices();
  std::map<CString, CString> fresh, all;
  HttpInterface().Report("", fresh, all);
  ForgetLastNotices();
  // Compared before the loop, because all[...] would insert an empty entry for a missing title.
  // Such an entry then fails the comparison with the address.
  ASSERT_EQ(all.size(), sim::SimDemoNotices().size());
  for (const auto& notice : sim::SimDemoNotices()) EXPECT_EQ(all[notice.title], address + notice.path);
  SetNotices(all);
  Open();
  for (const int id : {D::IDC_MOBILE, D::IDC_PHONE, D::IDC_UTILITY, D::IDC_LOTTERY, D::IDC_CHAT1, D::IDC_CHAT2,
                       D::IDC_CHAT3, D::IDC_MESSAGE})
    Button(id)->click();
  // One click and one tick per notice take the line once through the whole map.
  for (std::size_t i = 0; i < all.size(); ++i) {
    QTest::mouseClick(Button(D::IDC_NOTICE), Qt::LeftButton);
    main_->OnTimer(D::IDT_NOTICE);
  }
  // Emptying the maps and ticking once brings the fallback text back, so the next click opens the
  // general page.
  SetNotices({});
  main_->OnTimer(D::IDT_NOTICE);
  QTest::mouseClick(Button(D::IDC_NOTICE), Qt::LeftButton);  // the general notice page

  // Eight link buttons, one address per notice and the general notice page.
  ASSERT_EQ(opened_.size(), 8 + all.size() + 1);
  for (const QString& page : opened_) {
    long status = 0;
    std::string body;
    platform::HttpFetchRequest request;
    request.url = page.toStdString();
    // Each callback stores what it is given and then returns true by way of the comma operator.
    // The body can come in several pieces, so it is appended.
    platform::HttpFetch(
        request, [&](const platform::HttpResponseHead& head) { return status = head.status, true; },
        [&](std::string_view piece) { return body.append(piece), true; });
    EXPECT_EQ(status, 200) << request.url;
    EXPECT_NE(body.find("<html>"), std::string::npos) << request.url;
  }
  // The general page was clicked last, so it is the last address recorded.
  EXPECT_TRUE(opened_.back().endsWith(QStringLiteral("/notice/g/")));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(MainWindowTest, SupportMailOpensANewMailToTheSupportAddress) {
  Open();
  QTest::mouseClick(Button(D::IDC_MAIL), Qt::LeftButton);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], QStringLiteral("mailto:service@tarvo.example"));
  EXPECT_TRUE(boxes_.empty());
  openSucceeds_ = false;
  QTest::mouseClick(Button(D::IDC_MAIL), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1u);
  // Unlike the page links, a failed mail shows a fixed text without the address.
  EXPECT_EQ(boxes_[0].text, GbkToQString("发送邮件未能发送消息。"));
}

TEST_F(MainWindowTest, LogoutButtonEndsTheWindowWithOk) {
  Open();
  // Starts at a value other than IDOK, so a missing finished signal fails the test.
  int result = 0;
  QObject::connect(main_.get(), &QDialog::finished, [&result](int r) { result = r; });
  Button(D::IDC_LOGOUT)->click();
  EXPECT_EQ(result, IDOK);
  EXPECT_FALSE(main_->isVisible());
}

TEST_F(MainWindowTest, MenuOffersSettingsAndSystemCheck) {
  Open();
  const QList<QAction*> items = main_->MainMenu().actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), GbkToQString("设置"));
  // The object name of an item is its command number as text.
  EXPECT_EQ(items[0]->objectName(), QStringLiteral("32771"));
  EXPECT_EQ(items[1]->text(), GbkToQString("系统检测"));
  EXPECT_FALSE(items[0]->icon().isNull());
  QTest::mouseClick(Button(D::IDC_MENU), Qt::LeftButton);
  EXPECT_TRUE(main_->MainMenu().isVisible());
  // The open popup would take the input meant for the dialogs below.
  main_->MainMenu().hide();

  bool manualCheck = false;
  Driver driver;
  // Triggering the item does not return until the check dialog ends, so this step, run during that
  // call, reads the mode and then ends the dialog.
  driver.Then([&] {
    CDlgCheck* check = ActiveModal<CDlgCheck>();
    if (check == nullptr) return false;
    manualCheck = !check->IsAutomatic();
    check->EndDialog(IDCANCEL);
    return true;
  });
  driver.Start();
  items[1]->trigger();
  EXPECT_TRUE(manualCheck);

  // Command 32772 has no item but opens the update page.
  bool update = false;
  Driver second;
  second.Then([&] {
    CDlgUpdate* page = ActiveModal<CDlgUpdate>();
    if (page == nullptr) return false;
    update = true;
    page->EndDialog(IDCANCEL);
    return true;
  });
  second.Start();
  // Calls the command handler directly, as no menu item leads to it.
  main_->OnCommand(D::ID_UPDATE);
  EXPECT_TRUE(update);
}

// ------------------------------------------------------------------ layout

// What the window shows in `area` (window coordinates), as plain pixels.
QImage ShownIn(QWidget& widget, const QRect& area) {
  // RGB32 has no alpha channel, so two pictures compare equal when their colours do.
  return widget.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

// Each page covers what of the window lies under it (the greeting over the
// records page's start date, for one); the recharge and account pages begin
// below the greeting, which stays in view over them. Every pane is also
// photographed as a user sees it.
TEST_F(MainWindowTest, ShownPageCoversTheWindowsLabelsUnderIt) {
  Open();
  main_->move(100, 60);
  QLabel* greeting = main_->findChild<QLabel*>(QStringLiteral("greeting"));
  ASSERT_NE(greeting, nullptr);
  // The greeting's area serves as the probe: what is seen there tells whether the page or the
  // window's label is on top.
  const QRect spot = greeting->geometry();
  struct Pane {
    int button;
    int page;
    bool covers;
    const char* shot;
  } panes[] = {
      {D::IDC_TAB_RECHARGE, kRecharge, false, "main-recharge"},
      {D::IDC_SUBTAB_ACCOUNT, kAccount, false, "main-account"},
      {D::IDC_TAB_RECORDS, kRecords, true, "main-records"},
      {D::IDC_TAB_POINTS, kPoints, true, "main-points"},
      {D::IDC_TAB_BUCZ, kBuCZ, true, "main-bucz"},
      {D::IDC_TAB_PAYLIFE, kPayLife, true, "main-paylife"},
      {D::IDC_PROFILE, kProfile, true, "main-profile"},
      {D::IDC_PASSWORD, Page::kPassword, true, "main-password"},
      {D::IDC_TAB_PROMOTION, kPromotion, true, "main-promotion"},
      {D::IDC_BIND, kBind, true, "main-bind"},
  };
  for (const Pane& pane : panes) {
    SCOPED_TRACE(pane.shot);
    // The points and supplementary panes start a query when chosen. RunQuery turns a failed one
    // into a test failure and closes its dialog, which would otherwise block the click.
    RunQuery([&] { Button(pane.button)->click(); });
    ASSERT_EQ(VisiblePage(), pane.page);
    CSubDlg* page = main_->Pages()[pane.page];
    // childAt() gives the topmost visible child at that point: the page itself, a control inside
    // it or the greeting.
    QWidget* top = main_->childAt(spot.center());
    if (pane.covers) {
      const QImage shown = ShownIn(*main_, spot);
      EXPECT_TRUE(top == page || page->isAncestorOf(top)) << (top ? top->metaObject()->className() : "nothing");
      // The same area in the page's coordinates. For a page at (177, 129) the window's point (200,
      // 140) becomes (23, 11).
      const QRect own(page->mapFrom(main_.get(), spot.topLeft()), spot.size());
      // The page drawn alone must equal the window's picture there. This checks the painting,
      // which childAt() does not.
      EXPECT_EQ(shown, ShownIn(*page, own)) << "the page's own field is seen there";
    } else {
      EXPECT_EQ(top, greeting);
    }
    SaveScreenShot(pane.shot);
  }
}

// The menu opens under its button, as far left-aligned with it as the
// window's right edge (or the screen's, when the window reaches past it)
// allows, and never beyond the window or the screen.
TEST_F(MainWindowTest, MainMenuOpensUnderItsButtonInsideTheWindowAndTheScreen) {
  Open();
  const QRect screen = main_->screen()->availableGeometry();
  QMenu& menu = main_->MainMenu();
  // The window lies well inside the screen, then ends exactly at its right edge, then reaches past
  // it. With a width of 1015, starting at right - 900 puts its last column 114 pixels outside.
  const QPoint places[] = {{100, 60}, {screen.right() + 1 - main_->width(), 0}, {screen.right() - 900, 100}};
  for (const QPoint& place : places) {
    SCOPED_TRACE(testing::PrintToString(place));
    main_->move(place);
    CGdipButton* button = Button(D::IDC_MENU);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return menu.isVisible(); }, "the menu opens"));
    const QRect shown = menu.geometry();
    const QRect window = main_->frameGeometry();
    EXPECT_TRUE(window.contains(shown)) << testing::PrintToString(shown.topLeft()) << " " << shown.width();
    EXPECT_TRUE(screen.contains(shown));
    // The point just below the button's lower left corner, where the menu starts if there is room.
    const QPoint under = button->mapToGlobal(QPoint(0, button->height()));
    EXPECT_EQ(shown.top(), under.y());
    // right() is the last column inside a rectangle, hence the + 1. With a limit of 1199 and a
    // menu 150 wide, the menu may start at 1050 at most, and further left if the button does.
    EXPECT_EQ(shown.left(), std::min(under.x(), std::min(window.right(), screen.right()) + 1 - shown.width()));
    if (place == places[0]) SaveScreenShot("main-menu");
    // Closed before the window moves, so the next click opens it anew at the new place.
    menu.hide();
  }
}

// The wait dialog and a failure box of a page open centred on the page that
// shows them, not at the window's corner.
TEST_F(MainWindowTest, WaitDialogAndFailureBoxOpenCentredOnTheirPage) {
  // Takes away the recording handler, so a real QMessageBox opens whose place can be measured.
  SetMessageBoxHandler({});
  Open();
  main_->move(100, 60);
  Button(D::IDC_PROFILE)->click();
  CSubDlg& page = *main_->Pages()[kProfile];
  // QRectF keeps half pixels, which QRect::center() would round away.
  const QPointF pageCentre = QRectF(page.mapToGlobal(QPoint(0, 0)), page.size()).center();
  const auto centreOf = [](const QWidget* window) { return QRectF(window->geometry()).center(); };

  // Saving the empty form fails its first check in a message box.
  for (int id : {CDlgUserInfo::IDC_TEL, CDlgUserInfo::IDC_MOBILE})
    static_cast<QLineEdit*>(GetDlgItem(&page, id))->clear();
  QPointF boxCentre;
  QString boxText;
  Driver box;
  // Runs while the mouse click below is still waiting for the box. done() closes the box and lets
  // the click return.
  box.Then([&] {
    auto* shown = ActiveModal<QMessageBox>();
    if (shown == nullptr || !shown->isVisible()) return false;
    boxCentre = centreOf(shown);
    boxText = shown->text();
    SaveScreenShot("main-failure-box");
    shown->done(QMessageBox::Ok);
    return true;
  });
  box.Start();
  QTest::mouseClick(static_cast<QAbstractButton*>(GetDlgItem(&page, CDlgUserInfo::IDC_SAVE)), Qt::LeftButton);
  ASSERT_TRUE(box.Finished());
  EXPECT_EQ(boxText, GbkToQString("电话号码不能为空！"));
  // One pixel of tolerance, since windows sit on whole pixels and an odd difference in size cannot
  // be halved exactly.
  EXPECT_NEAR(boxCentre.x(), pageCentre.x(), 1.0);
  EXPECT_NEAR(boxCentre.y(), pageCentre.y(), 1.0);

  // A wait dialog of the page, shown while its worker runs and then failing.
  platform::Event release(platform::Event::Reset::Manual);
  QPointF waitCentre, failureCentre;
  Driver wait;
  wait.Then([&] {
        auto* dialog = ActiveModal<MsgDialog>();
        if (dialog == nullptr || !dialog->isVisible()) return false;
        waitCentre = centreOf(dialog);
        SaveScreenShot("main-wait-dialog");
        release.Set();
        return true;
      })
      .Then([&] {
        // The close button marks the second state, in which the failure is shown. Its centre is
        // taken again because the dialog may have changed its size.
        auto* dialog = ActiveModal<MsgDialog>();
        QWidget* close = dialog ? GetDlgItem(dialog, IDCANCEL) : nullptr;
        if (close == nullptr || !close->isVisible()) return false;
        failureCentre = centreOf(dialog);
        SaveScreenShot("main-wait-failure");
        QTest::mouseClick(static_cast<QAbstractButton*>(close), Qt::LeftButton);
        return true;
      });
  wait.Start();
  // Blocks until the second step closes the dialog. The worker waits for the first step and then
  // throws, which is how the dialog comes to show a failure.
  DoModalWorker(
      [&release] {
        release.Wait();
        return RunWorkerCall([](HttpInterface&) { throw MyRunTimeError(800001); });
      },
      kWaitFirstLine, &page);
  ASSERT_TRUE(wait.Finished());
  for (const QPointF& centre : {waitCentre, failureCentre}) {
    EXPECT_NEAR(centre.x(), pageCentre.x(), 1.0);
    EXPECT_NEAR(centre.y(), pageCentre.y(), 1.0);
  }
}

TEST_F(MainWindowTest, AutomaticSystemCheckOpensByItselfWhenOn) {
  // Set before Open(), since the window decides during its initialisation whether to start the
  // timer.
  app_->m_nAutoSys = 1;
  bool automatic = false;
  Driver driver;
  driver.Then([&] {
    CDlgCheck* check = ActiveModal<CDlgCheck>();
    if (check == nullptr) return false;
    automatic = check->IsAutomatic();
    // The timer must be off while the dialog is open: the dialog runs an event loop, in which
    // another tick could open a second check.
    EXPECT_FALSE(Timer(D::IDT_AUTO_CHECK)->isActive());
    check->EndDialog(IDCANCEL);
    return true;
  });
  // Started before the window, because the check can open as soon as events are handled.
  driver.Start();
  Open();
  EXPECT_EQ(Timer(D::IDT_AUTO_CHECK)->interval(), 20);
  ASSERT_TRUE(WaitUntil([&] { return driver.Finished(); }, "the automatic check opens and is closed"));
  EXPECT_TRUE(automatic);
  // The check opens once: its timer is off and nothing already posted opens it again.
  EXPECT_FALSE(Timer(D::IDT_AUTO_CHECK)->isActive());
  // Lets events already posted to the window run, so a second check waiting among them would be
  // open by the next line.
  ASSERT_TRUE(testing_support::WaitForPostedEvents(main_.get()));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the check opens once";
}

TEST_F(MainWindowTest, SettingsMessageOpensTheSettingsAndRefreshesTheRechargeCity) {
  Open();
  Driver driver;
  driver.Then([&] {
    CDlgSyscfg* settings = ActiveModal<CDlgSyscfg>();
    if (settings == nullptr) return false;
    app_->m_strCityName = "绍兴";  // as a city change made meanwhile
    // Ended with cancel, and the city must still be refreshed: the window does not depend on the
    // settings being confirmed.
    settings->EndDialog(IDCANCEL);
    return true;
  });
  driver.Start();
  PostToMainWindow(WM_SHOW_SETTINGS);
  ASSERT_TRUE(WaitUntil([&] { return driver.Finished(); }, "the settings open and are closed"));
  auto* city = dynamic_cast<CGdipButton*>(GetDlgItem(&main_->RechargePage(), CDlgRecharge::IDC_CITY));
  ASSERT_NE(city, nullptr);
  // The driver is finished once the dialog has been told to end, while the window updates the page
  // after that, so the text is waited for.
  EXPECT_TRUE(WaitUntilEq([&] { return city->text(); }, GbkToQString("绍兴"), "the recharge page shows the city"));
}

}  // namespace
