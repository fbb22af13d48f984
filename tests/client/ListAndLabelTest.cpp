/*
 * Tests the controls by drawing them and reading pixels of the result, and by asking them for
 * geometry, text and fonts. List and label tests place a control on a backdrop of known colour, so
 * a pixel tells whether the control painted there or let the parent through. The label tests
 * measure with the same cached fonts as the control, which ties them to the font cache tests. The
 * last test covers the GBK conversions that the expected texts here rely on.
 */
#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "controls/CMyListCtrl.h"
#include "controls/CMyStatic.h"
#include "controls/CSkinHeaderCtrl.h"
#include "controls/ControlSetup.h"
#include "controls/FontCache.h"
#include "controls/GbkString.h"

using namespace client_test;

namespace {

TEST(SkinHeader, IsTwentyFourHighWithLightItemsAndDarkCentredText) {
  Backdrop parent(Qt::white, QSize(400, 200));
  CMyListCtrl list(&parent);
  list.setGeometry(0, 0, 400, 200);
  list.InsertColumn(0, GbkToQString("交易时间"), 200);
  list.InsertColumn(1, GbkToQString("金额"), 200);
  list.InsertItem(0, QStringLiteral("2024-03-05"));
  list.SetItemText(0, 1, QStringLiteral("50.00"));
  list.show();
  CSkinHeaderCtrl* header = list.GetHeaderCtrl();
  ASSERT_EQ(list.horizontalHeader(), header);
  EXPECT_EQ(header->height(), 24);
  const QImage shown = Shown(header);
  EXPECT_EQ(Pixel(shown, 3, 3), QColor(248, 248, 248));
  // The first column is 200 wide, so x = 203 lies 3 pixels inside the second item.
  EXPECT_EQ(Pixel(shown, 203, 20), QColor(248, 248, 248));
  // Text sits in the middle of each item, nowhere near its edges.
  auto inkIn = [&](int x0, int x1) {
    // Counts the pixels darker than mid grey from x0 up to, but not including, x1 over the
    // header's 24 rows.
    int dark = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = x0; x < x1; ++x) dark += qGray(shown.pixel(x, y)) < 128;
    return dark;
  };
  // The first item spans x = 0 to 199 with its centre at 100, so centred text leaves ink between
  // 60 and 139 and none near the left edge.
  EXPECT_GT(inkIn(60, 140), 10);
  EXPECT_EQ(inkIn(2, 40), 0);
  EXPECT_EQ(list.GetItemCount(), 1);
  EXPECT_EQ(list.GetItemText(0, 1), QStringLiteral("50.00"));
  list.DeleteAllItems();
  EXPECT_EQ(list.GetItemCount(), 0);
}

TEST(SkinList, ExtendedStyleTurnsOnGridAndWholeRowSelection) {
  CMyListCtrl list;
  EXPECT_FALSE(list.showGrid());
  list.SetExtendedStyle(CMyListCtrl::LVS_EX_GRIDLINES | CMyListCtrl::LVS_EX_FULLROWSELECT);
  EXPECT_TRUE(list.showGrid());
  EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
}

TEST(MyStatic, PanelLabelPaintsThePanelInALightFrame) {
  Backdrop parent(QColor(10, 20, 30), QSize(400, 300));
  CMyStatic panel(&parent);
  panel.setGeometry(20, 20, 300, 200);
  panel.show();
  EXPECT_EQ(Pixel(Shown(&panel), 50, 50), QColor(10, 20, 30));  // transparent without the flag
  panel.SetPanel(true);
  const QImage shown = Shown(&panel);
  EXPECT_EQ(Pixel(shown, 0, 0), QColor(240, 240, 240));
  // The last pixel of a 300 by 200 label, so the frame reaches the far corner too.
  EXPECT_EQ(Pixel(shown, 299, 199), QColor(240, 240, 240));
  EXPECT_GT(qGray(shown.pixel(50, 50)), 230);  // the light panel picture
}

TEST(MyStatic, CreateLabelPlacesATextSizedLabel) {
  Backdrop parent;
  CMyStatic label;
  const QString text = GbkToQString("客服电话：");
  const int width = CreateLabel(label, text, &parent, 8, 625, true, 12);
  // Measured with the font the label should use, so the expected size follows whatever font the
  // system supplies.
  const QSize extent = QFontMetrics(GetCachedFont(12, true)).size(Qt::TextSingleLine, text);
  EXPECT_EQ(width, extent.width());
  EXPECT_EQ(label.geometry(), QRect(QPoint(8, 625), extent));
  EXPECT_EQ(label.parentWidget(), &parent);
  EXPECT_TRUE(label.isVisible());
  EXPECT_EQ(label.font(), GetCachedFont(12, true));

  SetTextAutoSize(GbkToQString("时间：周一至周五8:00-20:00"), &label);
  // Resizing to the new text keeps the top left corner in place; the longer text makes the label
  // wider.
  EXPECT_EQ(label.pos(), QPoint(8, 625));
  EXPECT_GT(label.width(), width);
}

TEST(FontCache, GivesOneFontPerHeightAndWeight) {
  const QFont& bold = GetCachedFont(12, true);
  // Addresses are compared: the same height and weight must give the same object, and the sign of
  // the height makes no difference. `bold` is read again after other fonts were requested, so a
  // growing cache must leave its entries where they are.
  EXPECT_EQ(&GetCachedFont(12, true), &bold);
  EXPECT_EQ(&GetCachedFont(-12, true), &bold);
  const QFont& regular = GetCachedFont(12, false);
  EXPECT_NE(&regular, &bold);
  EXPECT_NE(&GetCachedFont(13, true), &bold);
  EXPECT_EQ(bold.pixelSize(), 12);
  EXPECT_EQ(bold.weight(), QFont::Bold);      // 700
  EXPECT_EQ(regular.weight(), QFont::Thin);   // 100, not 400
  EXPECT_EQ(bold.family(), GbkToQString("微软雅黑"));
}

TEST(FontCache, TheClientFamilyIsServedByTheChineseFontOfTheSystem) {
  // QFont::family() gives the name that was asked for, while QFontInfo gives the font the system
  // matched to it.
  const QFontInfo info(GetCachedFont(15, false));
  EXPECT_EQ(info.family(), QStringLiteral("WenQuanYi Micro Hei"));
  const QFontMetrics metrics(GetCachedFont(15, false));
  EXPECT_TRUE(metrics.inFontUcs4(QChar(u'充').unicode()));
}

}  // namespace

namespace {

TEST(GbkString, DecodesTheBuildsNarrowLiteralsAndEncodesBack) {
  // The u"" literals are UTF-16 whatever the narrow character set of the build, so they give an
  // independent expected value.
  EXPECT_EQ(GbkToQString("提供的超级链接"), QString::fromUtf16(u"提供的超级链接"));
  EXPECT_EQ(GbkToQString(" 　添加"), QString::fromUtf16(u" \u3000添加"));  // ASCII blank, ideographic blank
  EXPECT_EQ(QStringToGbk(QString::fromUtf16(u"充值成功")), std::string("充值成功"));
  // One character without a GBK form becomes four question marks, so the result has 5 bytes.
  EXPECT_EQ(QStringToGbk(QString::fromUtf16(u"a\U0001F600")), std::string("a????"));  // no GBK form
}

}  // namespace
