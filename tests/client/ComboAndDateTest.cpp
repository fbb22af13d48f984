/*
 * Checks that the arrows of the combo box and the date field follow pointer, press and focus, and
 * that the combo box greys its text when disabled. Events are sent straight to the controls on a
 * white backdrop. The tests then look at both the reported ArrowState and the painted pixels, so a
 * state that changes without a repaint is caught as well.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QtTest/QTest>

#include "ClientTestSupport.h"
#include "controls/CAdvComb.h"
#include "controls/CAdvTime.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

using namespace client_test;

namespace {

void LoseFocus(QWidget* widget) {
  // Only the event is sent; the application's real focus widget does not change.
  QFocusEvent event(QEvent::FocusOut, Qt::OtherFocusReason);
  QApplication::sendEvent(widget, &event);
}

// The arrow cell a control shows, compared with the cells of its strip.
int ShownArrowCell(QWidget* control, int stripId, int cellWidth, int cellHeight, QPoint at) {
  QImage strip;
  strip.loadFromData(LoadSkinResource(stripId, "PNG"), "PNG");
  QImage shown = Shown(control).copy(QRect(at, QSize(cellWidth, cellHeight)));
  for (int cell = 0; cell < 3; ++cell) {
    QImage expected(cellWidth, cellHeight, QImage::Format_RGB32);
    // White matches the tests' backdrop, so transparent parts of the strip come out the same in
    // both pictures.
    expected.fill(Qt::white);
    QPainter p(&expected);
    p.drawImage(QPoint(0, 0), strip, QRect(cell * cellWidth, 0, cellWidth, cellHeight));
    p.end();
    // The bottom rows meet the control's border.
    if (expected.copy(0, 0, cellWidth, cellHeight - 2) == shown.copy(0, 0, cellWidth, cellHeight - 2)) return cell;
  }
  // No cell matched, which fails a comparison with any expected state.
  return -1;
}

TEST(AdvComb, ArrowFollowsPointerPressAndFocus) {
  Backdrop parent(Qt::white);
  CAdvComb combo(&parent);
  combo.addItems({QStringLiteral("Shenzhen"), QStringLiteral("Chongqing")});
  combo.setGeometry(10, 10, 120, 24);
  combo.show();
  // For a control of 120 x 24 this is (97, 4), the top left corner of the arrow cell.
  const QPoint arrow(120 - 23, 24 / 2 - 8);
  EXPECT_EQ(combo.ArrowState(), 0);
  EXPECT_EQ(ShownArrowCell(&combo, skin::IDP_COMBO_ARROWS, 21, 20, arrow), 0);
  Enter(&combo);
  EXPECT_EQ(combo.ArrowState(), 1);
  EXPECT_EQ(ShownArrowCell(&combo, skin::IDP_COMBO_ARROWS, 21, 20, arrow), 1);
  QTest::mousePress(&combo, Qt::LeftButton);
  EXPECT_EQ(combo.ArrowState(), 2);
  EXPECT_EQ(ShownArrowCell(&combo, skin::IDP_COMBO_ARROWS, 21, 20, arrow), 2);
  // The press may have opened the list; it is closed so that the release and the checks after it
  // concern the control itself.
  combo.hidePopup();
  QTest::mouseRelease(&combo, Qt::LeftButton);
  // Back to 1 and not 0, as no leave event has been sent since Enter.
  EXPECT_EQ(combo.ArrowState(), 1);
  // Losing the focus resets the arrow even without a leave event.
  LoseFocus(&combo);
  EXPECT_EQ(combo.ArrowState(), 0);
  Enter(&combo);
  Leave(&combo);
  EXPECT_EQ(combo.ArrowState(), 0);
}

TEST(AdvComb, ShowsTheSelectionAndGreysWhenDisabled) {
  Backdrop parent(Qt::white);
  CAdvComb combo(&parent);
  combo.addItems({QStringLiteral("MMMM"), QStringLiteral("WWWW")});
  combo.setGeometry(10, 10, 120, 24);
  combo.setFont(QFont(combo.font().family(), 14));
  combo.show();
  auto darkest = [&] {
    const QImage shown = Shown(&combo);
    int low = 255;
    // Rows 4 to 19 and columns 3 to 89 stay inside the border and left of the arrow at 97, so the
    // darkest pixel there belongs to the text.
    for (int y = 4; y < 20; ++y)
      for (int x = 3; x < 90; ++x) low = std::min(low, qGray(shown.pixel(x, y)));
    return low;
  };
  EXPECT_LT(darkest(), 60);  // black text
  combo.setEnabled(false);
  // The limit lies below 120 to leave room for rendering, yet far above the 60 that black text
  // stays under.
  EXPECT_GE(darkest(), 100);  // grey (120, 120, 120) text
  const QImage first = Shown(&combo);
  combo.setCurrentIndex(1);
  EXPECT_NE(Shown(&combo), first);  // repainted with the new selection
}

TEST(AdvTime, ArrowFollowsThePointerAndComesBackUpAfterAPress) {
  Backdrop parent(Qt::white);
  CAdvTime date(&parent);
  date.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  date.setDate(QDate(2024, 3, 5));
  date.setGeometry(10, 10, 120, 24);
  date.show();
  EXPECT_EQ(date.text(), QStringLiteral("2024-03-05"));
  // For this size the area is 15 x 20 at (103, 2); the press at (110, 12) further down falls
  // inside it.
  const QRect arrow(120 - 17, 24 / 2 - 10, 15, 20);
  // Taken before any pointer event, as the picture the arrow must return to after Leave.
  const QImage normal = Shown(&date).copy(arrow);
  Enter(&date);
  EXPECT_EQ(date.ArrowState(), 1);
  EXPECT_NE(Shown(&date).copy(arrow), normal);
  Leave(&date);
  EXPECT_EQ(date.ArrowState(), 0);
  EXPECT_EQ(Shown(&date).copy(arrow), normal);
  QTest::mousePress(&date, Qt::LeftButton, {}, QPoint(110, 12));
  // Checked before events are processed, since the release that follows brings the state back to
  // 0.
  EXPECT_EQ(date.ArrowState(), 2);
  QCoreApplication::processEvents();  // the release that follows at once
  EXPECT_EQ(date.ArrowState(), 0);
  Enter(&date);
  LoseFocus(&date);
  EXPECT_EQ(date.ArrowState(), 0);
}

}  // namespace
