// The city chooser and the settings dialog: where the popup opens, the city
// buttons, and what a choice or a tick writes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QtTest/QTest>

#include "CDlgCity.h"
#include "CDlgSyscfg.h"
#include "CTarvoClientDlg.h"
#include "ClientAppFixture.h"
#include "ClientFiles.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "city/CityShenZhen.h"
#include "city/CommCity.h"
#include "platform/fs/AppFolder.h"
#include "support/QtWait.h"

using namespace client_test;
using testing_support::WaitUntil;
using testing_support::WaitUntilEq;

namespace {

// The popup is 547 by 298. It opens at the control's bottom unless that plus 298 exceeds 734; then
// it goes above, as with 600 - 298 = 302. Its x is the control's left, at most 300, moved right
// when the popup would end short of the control's right edge: with left 100 and right 700, x is
// 700 - 547 = 153.
TEST(CDlgCityPosition, OpensBelowTheControlUnlessThatPassesTheBottom) {
  struct Case {
    int left, top, right, bottom;
    QPoint expected;
  };
  const Case cases[] = {
      {500, 400, 560, 420, {300, 420}},  // below, x capped at 300
      {500, 600, 560, 620, {300, 302}},  // 620 + 298 passes 734: above
      {100, 100, 700, 120, {153, 120}},  // reaches the control's right edge
      {20, 416, 80, 436, {20, 436}},     // 436 + 298 = 734 still fits
      {20, 417, 80, 437, {20, 119}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CDlgCity(c.left, c.top, c.right, c.bottom).Position(), c.expected)
        << c.left << "," << c.top << "," << c.right << "," << c.bottom;
  }
}

class CityAndSettingsTest : public ClientAppTest {
 protected:
  CityAndSettingsTest() {
    app_->m_nAutoSys = 1;
    app_->m_strCityName = "重庆";
  }
  // Fails the test if the file cannot be read, so a call also checks that something was saved.
  std::string Cfg() const {
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(folder_ / "cfg.xml", bytes));
    return bytes;
  }
};

TEST_F(CityAndSettingsTest, CityButtonsStandInOneRowInGbkOrder) {
  CDlgCity dlg(500, 400, 560, 420);
  dlg.show();
  EXPECT_EQ(dlg.size(), QSize(547, 298));
  EXPECT_EQ(dlg.pos(), QPoint(300, 420));
  const auto& buttons = dlg.CityButtons();
  // A std::map runs through its keys in sorted order, so walking it beside the buttons checks
  // their order as well as their names.
  const std::map<CString, CString> cities = HttpInterface().GetMapCityInfo();
  ASSERT_EQ(buttons.size(), cities.size());
  ASSERT_EQ(buttons.size(), 6u);
  // The first button stands at 9 and each next one 20 pixels after the end of the one before, so
  // the sum uses each button's own width.
  int x = 9;
  auto city = cities.begin();
  for (const CGdipButton* button : buttons) {
    EXPECT_EQ(button->text(), GbkToQString(city->first));
    EXPECT_EQ(button->pos(), QPoint(x, 36)) << city->first;
    EXPECT_EQ(GetDlgCtrlID(button), CDlgCity::IDC_CITY);
    x += button->width() + 20;
    ++city;
  }
}

TEST_F(CityAndSettingsTest, ChoosingACitySavesItAndTheMainWindowShowsIt) {
  // Off, unlike the fixture's 1, so cfg.xml shows that choosing a city keeps the current value of
  // this setting.
  app_->m_nAutoSys = 0;
  CTarvoClientDlg main;
  app_->m_pMainWnd = &main;
  // The window goes before the test does, on every path out of it.
  struct Forget {
    // Declared after the window and so destroyed before it, also when an ASSERT leaves the test
    // early; the application is not left pointing at a dead window.
    CTarvoClientApp* app;
    ~Forget() { app->m_pMainWnd = nullptr; }
  } forget{app_.get()};
  main.show();
  Driver driver;
  driver.Then([&] {
    CDlgCity* chooser = ActiveModal<CDlgCity>();
    if (chooser == nullptr) return false;
    for (CGdipButton* button : chooser->CityButtons()) {
      if (button->text() == GbkToQString("深圳")) QTest::mouseClick(button, Qt::LeftButton);
    }
    return true;
  });
  // The click below returns only when the modal chooser is closed, so the driver that picks the
  // city has to be running first.
  driver.Start();
  auto* city = dynamic_cast<CGdipButton*>(GetDlgItem(&main.AccountPage(), CDlgMyTarvo::IDC_CITY));
  ASSERT_NE(city, nullptr);
  city->click();
  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(app_->m_strCityName, "深圳");
  EXPECT_NE(dynamic_cast<CityShenZhen*>(g_CurrentCity.get()), nullptr) << "the library runs Shenzhen's procedures";
  EXPECT_EQ(Cfg(), CfgXmlBytes(CfgValues{0, "深圳"}));
  // Message 1126 puts the city on both pages.
  auto* rechargeCity = dynamic_cast<CGdipButton*>(GetDlgItem(&main.RechargePage(), CDlgRecharge::IDC_CITY));
  ASSERT_NE(rechargeCity, nullptr);
  // The message may arrive after the click has returned, hence the wait; once it is through, the
  // account page's button can be read at once.
  EXPECT_TRUE(WaitUntilEq([&] { return rechargeCity->text(); }, GbkToQString("深圳"), "message 1126 reaches the recharge page"));
  EXPECT_EQ(city->text(), GbkToQString("深圳"));
}

TEST_F(CityAndSettingsTest, ClosingTheChooserChangesNothing) {
  Driver driver;
  driver.Then([&] {
    CDlgCity* chooser = ActiveModal<CDlgCity>();
    if (chooser == nullptr) return false;
    QTest::mouseClick(dynamic_cast<CGdipButton*>(GetDlgItem(chooser, IDCANCEL)), Qt::LeftButton);
    return true;
  });
  driver.Start();
  CDlgCity dlg(500, 400, 560, 420);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(app_->m_strCityName, "重庆");
  // No file at all, rather than one with the old city: a cancelled choice must not save.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "cfg.xml"));
}

TEST_F(CityAndSettingsTest, TickingTheBoxSavesTheAutomaticCheckAndKeepsTheCity) {
  // Differs from the fixture's city, so the saved file shows that a tick writes the application's
  // current city.
  app_->m_strCityName = "绍兴";
  CDlgSyscfg dlg;
  dlg.show();
  auto* box = dynamic_cast<QCheckBox*>(GetDlgItem(&dlg, CDlgSyscfg::IDC_AUTO_CHECK));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), GbkToQString("自动检测系统"));
  EXPECT_TRUE(box->isChecked());
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(app_->m_nAutoSys, 0);
  EXPECT_EQ(Cfg(), CfgXmlBytes(CfgValues{0, "绍兴"}));
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(app_->m_nAutoSys, 1);
  EXPECT_EQ(Cfg(), CfgXmlBytes(CfgValues{1, "绍兴"}));
  SaveClientShot(dlg, "settings");
}

TEST_F(CityAndSettingsTest, SettingsBoxStartsFromTheSavedSetting) {
  // The opposite of the fixture's 1, so a box that is ticked by default fails here.
  app_->m_nAutoSys = 0;
  CDlgSyscfg dlg;
  dlg.show();
  EXPECT_FALSE(dynamic_cast<QCheckBox*>(GetDlgItem(&dlg, CDlgSyscfg::IDC_AUTO_CHECK))->isChecked());
}

}  // namespace
