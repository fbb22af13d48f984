// The account page on its own: its buttons, labels and panel. Card reads
// through it with the library and the simulated terminal are in
// tests/client-load; its recharge button in MainWindowTest.
#include <gtest/gtest.h>

#include "ClientAppFixture.h"
#include "controls/CMyStatic.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "pages/CDlgMyTarvo.h"

using namespace client_test;

namespace {

// Builds one page per test. The city name goes into the application object before Create, so it is
// in place when the page sets up its controls; the test below expects it as the text of IDC_CITY.
class MyTarvoPageTest : public ClientAppTest {
 protected:
  MyTarvoPageTest() {
    app_->m_strCityName = "重庆";
    page_.Create(CDlgMyTarvo::IDD, nullptr);
    page_.show();
  }
  QWidget* Item(int id) const { return GetDlgItem(&page_, id); }
  // Finds a label by its text, converted from GBK, so no control id is needed. The first match
  // wins, so a text used twice would hide the second label; no match gives nullptr.
  const CMyStatic* Label(const char* gbk) const {
    for (const CMyStatic* label : page_.findChildren<CMyStatic*>())
      if (label->text() == GbkToQString(gbk)) return label;
    return nullptr;
  }

  // As a member of the derived fixture, the page is destroyed before the application object held
  // by the base.
  CDlgMyTarvo page_;
};

TEST_F(MyTarvoPageTest, ShowsItsButtonsLabelsAndPanel) {
  EXPECT_EQ(page_.size(), QSize(838, 566));
  struct Button {
    int id;
    QPoint at;
  };
  for (const Button& b : {Button{CDlgMyTarvo::IDC_QUERY, {740, 75}}, Button{CDlgMyTarvo::IDC_RECHARGE, {665, 75}},
                          Button{CDlgMyTarvo::IDC_ACCOUNT_PICTURE, {47, 38}}, Button{CDlgMyTarvo::IDC_CITY, {89, 138}}}) {
    ASSERT_NE(Item(b.id), nullptr) << b.id;
    EXPECT_EQ(Item(b.id)->pos(), b.at) << b.id;
    EXPECT_TRUE(Item(b.id)->isVisibleTo(&page_)) << b.id;
  }
  EXPECT_EQ(static_cast<QAbstractButton*>(Item(CDlgMyTarvo::IDC_CITY))->text(), GbkToQString("重庆"));

  struct Placed {
    const char* text;
    QPoint at;
    QColor colour;
  };
  const QColor text(74, 74, 74);
  const Placed placed[] = {{"一卡通余额：", {182, 80}, text}, {"元", {377, 80}, text}, {"卡号：", {412, 80}, text},
                           {"城市：", {36, 138}, text},       {"0.00", {284, 70}, QColor(204, 204, 204)}};
  for (const Placed& p : placed) {
    const CMyStatic* label = Label(p.text);
    ASSERT_NE(label, nullptr) << p.text;
    EXPECT_EQ(label->pos(), p.at) << p.text;
    EXPECT_EQ(label->palette().color(QPalette::WindowText), p.colour) << p.text;
  }
  // Compares addresses, so the position and colour checked above belong to the very label that
  // Balance() returns.
  EXPECT_EQ(&page_.Balance(), Label("0.00"));
  EXPECT_EQ(page_.CardNo().text(), QStringLiteral(" "));
  EXPECT_EQ(page_.CardNo().pos(), QPoint(455, 80));

  // The framed panel, open at the top on the right.
  const QImage shown = page_.grab().toImage();
  // One point each on the left, top and bottom lines; (700, 0) is on the top edge too but shows
  // the fill colour, which proves the gap.
  EXPECT_EQ(shown.pixelColor(2, 100), QColor(219, 219, 219));
  EXPECT_EQ(shown.pixelColor(300, 0), QColor(219, 219, 219));
  EXPECT_EQ(shown.pixelColor(700, 0), QColor(248, 248, 248));
  EXPECT_EQ(shown.pixelColor(400, 173), QColor(219, 219, 219));
  EXPECT_EQ(shown.pixelColor(400, 120), QColor(248, 248, 248));
}

}  // namespace
