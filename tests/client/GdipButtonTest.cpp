/*
 * Checks how the image button picks, recolours and places its pictures, and how the setup helpers
 * size and place it. Most tests put a button on a backdrop of a known colour, drive it with Enter,
 * setDown, Leave or setEnabled, and then compare the face it reports and single pixels of a fresh
 * shot. Expected colours come from the skin pictures themselves, read by Png and recoloured by
 * Brighten and Grey, so the colour tests do not depend on the button's own drawing. The mouse
 * state carries over from one step to the next within a test, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <cmath>

#include "ClientTestSupport.h"
#include "controls/CGdipButton.h"
#include "controls/ColorMatrix.h"
#include "controls/ControlSetup.h"
#include "controls/FontCache.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

using namespace client_test;

namespace {

// Three different channels, so that a clear spot in a picture is easy to tell from black, white or
// grey.
const QColor kBackdrop(10, 20, 30);

// The pointed look worked out apart from the matrix code: 5 percent stronger plus 12.75, rounded
// and capped. 0 gives 13, 200 gives 222.75 and so 223, and 243 gives 267.9, which is capped at
// 255.
int Brighten(int c) { return std::min(255, static_cast<int>(std::lround(c * 1.05 + 0.05 * 255))); }
// The weights add up to 1, so white stays white. (100, 200, 243) gives 30 + 118 + 26.73 = 174.73,
// so 175.
int Grey(const QColor& c) { return static_cast<int>(std::lround(0.3 * c.red() + 0.59 * c.green() + 0.11 * c.blue())); }

// Reads the picture straight from the skin, past the button. The format keeps alpha, which the
// tests need to tell opaque spots from clear ones.
QImage Png(int id) {
  QImage image;
  image.loadFromData(LoadSkinResource(id, "PNG"), "PNG");
  return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(ColorMatrix, BrightensAndGreysAsGdiPlusDoes) {
  // Expected values are written out as numbers, so the matrices are not checked against the
  // helpers above. Alpha has to come through unchanged, and the colours of a fully clear pixel are
  // still computed. Pure red becomes 76.5 grey and rounds up to 77.
  const struct {
    QRgb in;
    QRgb pointed;
    QRgb grey;
  } cases[] = {
      {qRgba(0, 0, 0, 255), qRgba(13, 13, 13, 255), qRgba(0, 0, 0, 255)},
      {qRgba(100, 200, 243, 128), qRgba(118, 223, 255, 128), qRgba(175, 175, 175, 128)},
      {qRgba(255, 0, 0, 255), qRgba(255, 13, 13, 255), qRgba(77, 77, 77, 255)},
      {qRgba(0, 255, 0, 255), qRgba(13, 255, 13, 255), qRgba(150, 150, 150, 255)},
      {qRgba(0, 0, 255, 0), qRgba(13, 13, 255, 0), qRgba(28, 28, 28, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyColorMatrix(c.in, PointedMatrix()), c.pointed) << std::hex << c.in;
    EXPECT_EQ(ApplyColorMatrix(c.in, GreyMatrix()), c.grey) << std::hex << c.in;
  }
}

// Each test gets a backdrop of its own, which deletes the buttons made with new under it.
class GdipButtonTest : public ::testing::Test {
 protected:
  Backdrop parent{kBackdrop};
};

TEST_F(GdipButtonTest, ShowsNormalPointedPressedAndDisabledPictures) {
  auto* button = new CGdipButton(&parent);
  ASSERT_TRUE(SetupImageButton(*button, skin::IDP_CHECK_START, 20, 30, 12, false, Qt::black, Qt::black));
  button->show();
  EXPECT_EQ(button->size(), QSize(120, 36));
  EXPECT_EQ(button->pos(), QPoint(20, 30));
  const QImage picture = Png(skin::IDP_CHECK_START);
  const QPoint at(10, 8);  // opaque face, away from the words
  const QColor source = picture.pixelColor(at);
  // A spot that is partly clear would mix with the backdrop, and the exact comparisons below would
  // fail for the wrong reason.
  ASSERT_EQ(source.alpha(), 255);

  EXPECT_EQ(button->CurrentFace(), CGdipButton::Face::Normal);
  EXPECT_EQ(Pixel(Shown(button), at.x(), at.y()), source);

  Enter(button);
  EXPECT_EQ(button->CurrentFace(), CGdipButton::Face::Pointed);
  EXPECT_EQ(Pixel(Shown(button), at.x(), at.y()),
            QColor(Brighten(source.red()), Brighten(source.green()), Brighten(source.blue())));

  // The pointer is still over the button, yet pressed wins: the picture goes back to its own
  // colours and moves instead. The colour from (10, 8) is now found at (11, 9), and column 0 shows
  // the backdrop.
  button->setDown(true);
  EXPECT_EQ(button->CurrentFace(), CGdipButton::Face::Pressed);
  EXPECT_EQ(Pixel(Shown(button), at.x() + 1, at.y() + 1), source);  // one pixel down and right
  EXPECT_EQ(Pixel(Shown(button), 0, 10), kBackdrop);                // the column it left
  button->setDown(false);
  Leave(button);
  EXPECT_EQ(button->CurrentFace(), CGdipButton::Face::Normal);

  button->setEnabled(false);
  EXPECT_EQ(button->CurrentFace(), CGdipButton::Face::Disabled);
  // Grey means the same value in all three channels.
  const int g = Grey(source);
  EXPECT_EQ(Pixel(Shown(button), at.x(), at.y()), QColor(g, g, g));
}

TEST_F(GdipButtonTest, SelectedTabShowsItsSecondPictureBrightenedWhilePointed) {
  auto* tab = new CGdipButton(&parent);
  ASSERT_TRUE(SetupImageButton(*tab, skin::IDP_TAB_RECHARGE, 0, 0, 12, false, Qt::black, Qt::black));
  ASSERT_TRUE(tab->LoadAltImage(skin::IDP_TAB_RECHARGE + 1));
  tab->show();
  const QImage selected = Png(skin::IDP_TAB_RECHARGE + 1);
  const QPoint edge(1, 19);  // the selected tab's blue edge; the plain tab is clear there
  const QColor blue = selected.pixelColor(edge);
  // Makes sure the spot can tell the two pictures apart: the backdrop there means the plain tab,
  // blue means the selected one.
  ASSERT_EQ(Png(skin::IDP_TAB_RECHARGE).pixelColor(edge).alpha(), 0);

  EXPECT_EQ(Pixel(Shown(tab), edge.x(), edge.y()), kBackdrop);
  tab->SetSelected(true);
  EXPECT_EQ(tab->CurrentFace(), CGdipButton::Face::AltNormal);
  EXPECT_EQ(Pixel(Shown(tab), edge.x(), edge.y()), blue);
  Enter(tab);
  EXPECT_EQ(tab->CurrentFace(), CGdipButton::Face::AltPointed);
  EXPECT_EQ(Pixel(Shown(tab), edge.x(), edge.y()),
            QColor(Brighten(blue.red()), Brighten(blue.green()), Brighten(blue.blue())));
  Leave(tab);
  // Only after the pointer has left, so the face goes back to Normal and not to Pointed.
  tab->SetSelected(false);
  EXPECT_EQ(tab->CurrentFace(), CGdipButton::Face::Normal);
  EXPECT_EQ(Pixel(Shown(tab), edge.x(), edge.y()), kBackdrop);
}

TEST_F(GdipButtonTest, SecondPictureOnHoverShowsWhilePointedOrPressedOnly) {
  auto* close = new CGdipButton(&parent);
  close->LoadStdImage(skin::IDP_CLOSE);
  close->LoadAltImage(skin::IDP_CLOSE_HOVER);
  close->SetAltOnHover(true);
  // The pictures are loaded without a setup helper here, so the test gives the button its size.
  close->resize(close->StdImageSize());
  close->show();
  EXPECT_EQ(close->CurrentFace(), CGdipButton::Face::Normal);
  // The plain picture is clear at this corner and the hover picture is filled, so one pixel tells
  // which of them is drawn.
  EXPECT_EQ(Pixel(Shown(close), 2, 2), kBackdrop);
  Enter(close);
  EXPECT_EQ(close->CurrentFace(), CGdipButton::Face::AltPointed);
  // 232 * 1.05 + 12.75 = 256.35, capped at 255: the second picture is brightened too, not just
  // swapped in.
  EXPECT_EQ(Pixel(Shown(close), 2, 2).red(), Brighten(232));  // red hover fill, brightened
  close->setDown(true);
  EXPECT_EQ(close->CurrentFace(), CGdipButton::Face::AltPressed);
}

TEST_F(GdipButtonTest, MissingPictureKeepsTheSizeMovesAndShowsOnlyTheBackground) {
  auto* button = new CGdipButton(&parent);
  button->resize(50, 20);
  // No picture has this id. The helper reports that, but still moves the button, and the size set
  // before the call stays.
  EXPECT_FALSE(SetupImageButton(*button, 9999, 30, 40, 12, true, Qt::black, Qt::black));
  button->show();
  EXPECT_EQ(button->size(), QSize(50, 20));
  EXPECT_EQ(button->pos(), QPoint(30, 40));
  EXPECT_EQ(button->CurrentFace(), CGdipButton::Face::None);
  const QImage shown = Shown(button);
  for (int y = 0; y < shown.height(); ++y) {
    // ASSERT stops at the first wrong pixel, so a button that draws something gives one failure
    // instead of a thousand.
    for (int x = 0; x < shown.width(); ++x) ASSERT_EQ(Pixel(shown, x, y), kBackdrop) << x << "," << y;
  }
}

TEST_F(GdipButtonTest, ToggleModeFlipsTheSelectedStateOnEachPress) {
  auto* button = new CGdipButton(&parent);
  button->LoadStdImage(skin::IDP_TAB_POINTS);
  button->LoadAltImage(skin::IDP_TAB_POINTS + 1);
  button->resize(button->StdImageSize());
  button->SetToggle(true);
  button->show();
  // The helper sends both press and release. The state is read after each whole click: selected
  // after the first, cleared after the second.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(button->IsSelected());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(button->IsSelected());
}

// Qt sends the second press of a fast pair as a double click event, not as a press. A button that
// ignored it would lose every other click of someone clicking quickly.
TEST_F(GdipButtonTest, DoubleClickCountsAsASecondClick) {
  auto* button = new CGdipButton(&parent);
  button->LoadStdImage(skin::IDP_DIALOG_BUTTON);
  button->resize(button->StdImageSize());
  button->show();
  QSignalSpy clicks(button, &QAbstractButton::clicked);
  const QPointF at(5, 5);
  const QPointF global = button->mapToGlobal(at);
  // The changed button is the left one in every event, while held is what is still down
  // afterwards: left after a press, nothing after a release. sendEvent delivers at once, so the
  // spy has counted everything by the time it is read.
  auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
    QMouseEvent event(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(button, &event);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  send(QEvent::MouseButtonDblClick, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  EXPECT_EQ(clicks.count(), 2);
}

TEST_F(GdipButtonTest, CaptionColourFollowsTheMouse) {
  auto* link = new CGdipButton(&parent);
  // Wide bold letters have strokes thick enough for some pixels to carry the pure text colour,
  // which the exact search below needs, since smoothed edges are blends.
  link->setText(QStringLiteral("WWWWWW"));
  SetupTextButton(*link, 5, 6, 16, true, QColor(0, 102, 204), QColor(159, 85, 170));
  link->show();
  auto hasColour = [&](const QColor& wanted) {
    const QImage shown = Shown(link);
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (Pixel(shown, x, y) == wanted) return true;
    return false;
  };
  EXPECT_TRUE(hasColour(QColor(0, 102, 204)));
  // Checking that the other colour is absent shows that the caption changes colour and is not
  // drawn in both.
  EXPECT_FALSE(hasColour(QColor(159, 85, 170)));
  Enter(link);
  EXPECT_TRUE(hasColour(QColor(159, 85, 170)));
  EXPECT_FALSE(hasColour(QColor(0, 102, 204)));
}

TEST_F(GdipButtonTest, SetupHelpersSizeToCaptionOrPicture) {
  const QFont& font = GetCachedFont(12, false);
  const QString caption = QStringLiteral("      Recharge");
  // Measured the way the helper is expected to measure, leading spaces included, so the test holds
  // whichever font the machine provides.
  const int captionWidth = QFontMetrics(font).size(Qt::TextSingleLine, caption).width();

  auto* left = new CGdipButton(&parent);
  left->setText(caption);
  ASSERT_TRUE(SetupImageButton(*left, skin::IDP_ICON_CARD, 20, 381, 12, false, Qt::black, Qt::black));
  // With a caption beside the picture the width is the caption's.
  EXPECT_EQ(left->geometry(), QRect(20, 381, captionWidth, 22));
  EXPECT_EQ(left->font(), font);

  auto* centred = new CGdipButton(&parent);
  centred->setText(QStringLiteral("OK"));
  ASSERT_TRUE(SetupImageTextButton(*centred, skin::IDP_LOGIN_BUTTON, 566, 328, 13, true, Qt::black, Qt::black));
  // The short centred caption does not shrink the button.
  EXPECT_EQ(centred->geometry(), QRect(566, 328, 58, 27));

  auto* plain = new CGdipButton(&parent);
  ASSERT_TRUE(SetupImageButton(*plain, skin::IDP_MAIN_MENU, 918, 0, 12, false, Qt::black, Qt::black));
  EXPECT_EQ(plain->geometry(), QRect(918, 0, 30, 20));

  auto* text = new CGdipButton(&parent);
  text->setText(QStringLiteral("Link"));
  SetupTextButton(*text, 320, 142, 12, false, Qt::blue, Qt::gray);
  // With no picture the caption alone gives both width and height.
  EXPECT_EQ(text->geometry(), QRect(QPoint(320, 142), QFontMetrics(font).size(Qt::TextSingleLine, text->text())));
}

TEST_F(GdipButtonTest, TooltipTextCanBeSetAndDeactivated) {
  CGdipButton button(&parent);
  SetToolTipText(button, QStringLiteral("tip"), true);
  EXPECT_EQ(button.ToolTipText(), QStringLiteral("tip"));
  // Turning the tip off leaves the text empty, even though a text is passed along.
  SetToolTipText(button, QStringLiteral("tip"), false);
  EXPECT_TRUE(button.ToolTipText().isEmpty());
}

}  // namespace
