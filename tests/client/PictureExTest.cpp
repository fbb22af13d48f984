/*
 * Feeds small GIFs built in memory and JPEG resources to CPictureEx, then checks its off-screen
 * picture, its timer and what the widget shows. The usual path is Load, then Draw, which paints
 * the first frame and starts the timer of an animation, then OnTimer called by hand, so that
 * frames advance without waiting for the clock. Other tests cover broken data, stopping,
 * reloading, link clicks caught by replacement handlers, and promotion pictures read from a test
 * folder.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTimer>
#include <QtTest/QTest>

#include "ClientTestSupport.h"
#include "controls/CPictureEx.h"
#include "controls/ClientMessageBox.h"
#include "controls/GbkString.h"
#include "controls/ShellOpen.h"
#include "controls/SkinIds.h"
#include "support/TestAppFolder.h"

using namespace client_test;

namespace {

const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kGreen(0, 255, 0), kWhite(255, 255, 255);
const QColor kFace(240, 240, 240);  // the background colour frames are cleared to

// The size is passed along because GIF data contains zero bytes, at which a plain C string would
// end.
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

QColor At(const CPictureEx& picture, int x, int y) { return QColor(picture.MemoryPicture().pixel(x, y)); }

// Looks the timer up by object name; renaming it in the control makes this null.
QTimer* FrameTimer(CPictureEx& picture) { return picture.findChild<QTimer*>(QStringLiteral("animationTimer")); }

TEST(PictureEx, PlaysTwoFramesForTheirDelaysThenStartsAgainFromACleanPicture) {
  CPictureEx picture;
  // GIF delays are in hundredths of a second: 50 gives the 500 ms expected below, while 0 gets 100
  // ms instead.
  ASSERT_TRUE(picture.Load(Bytes(TwoFrameGif(0, 50))));
  EXPECT_TRUE(picture.IsGIF());
  EXPECT_EQ(picture.GetFrameCount(), 2);
  EXPECT_EQ(picture.size(), QSize(8, 4));
  QTimer* timer = FrameTimer(picture);
  ASSERT_NE(timer, nullptr);

  ASSERT_TRUE(picture.Draw());
  EXPECT_TRUE(picture.IsPlaying());
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 100);  // delay 0 shows for 100 ms
  EXPECT_EQ(At(picture, 1, 1), kRed);
  EXPECT_EQ(At(picture, 6, 1), kWhite);  // a new picture starts white

  picture.OnTimer();
  EXPECT_EQ(picture.GetCurrentFrame(), 1);
  EXPECT_EQ(timer->interval(), 500);
  EXPECT_EQ(At(picture, 1, 1), kRed);  // disposal 1 leaves the frame
  EXPECT_EQ(At(picture, 6, 1), kBlue);

  // This tick wraps round to frame 0, which doesn't cover (6, 1), so the blue of frame 1 would
  // still be there without the clearing.
  picture.OnTimer();
  EXPECT_EQ(picture.GetCurrentFrame(), 0);
  EXPECT_EQ(timer->interval(), 100);
  EXPECT_EQ(At(picture, 1, 1), kRed);
  EXPECT_EQ(At(picture, 6, 1), kFace);  // cleared before the loop starts again
}

TEST(PictureEx, DisposalTwoClearsTheFrameAndThreeRestoresWhatWasUnder) {
  GifBuilder gif(8, 4, TestPalette());
  // Control takes the delay, then the disposal, which is carried out when the next frame is due.
  gif.Control(10, 2).Image(0, 0, 4, 4, Solid(4, 4, 1));  // red, then cleared
  gif.Control(10, 3).Image(4, 0, 4, 4, Solid(4, 4, 2));  // green, then what was under it
  // Covers a single pixel, so the points read elsewhere show what disposal left behind.
  gif.Control(10, 1).Image(0, 0, 1, 1, Solid(1, 1, 3));
  gif.Trailer();
  CPictureEx picture;
  ASSERT_TRUE(picture.Load(Bytes(gif.Bytes())));
  ASSERT_TRUE(picture.Draw());
  EXPECT_EQ(At(picture, 2, 2), kRed);
  picture.OnTimer();
  EXPECT_EQ(At(picture, 2, 2), kFace);
  EXPECT_EQ(At(picture, 6, 2), kGreen);
  picture.OnTimer();
  EXPECT_EQ(At(picture, 6, 2), kWhite);  // restored to the white it was drawn over
  EXPECT_EQ(At(picture, 0, 0), kBlue);
}

TEST(PictureEx, PaintRectangleShowsThatPartOfThePicture) {
  Backdrop parent;
  auto* picture = new CPictureEx(&parent);
  ASSERT_TRUE(picture->Load(Bytes(TwoFrameGif())));
  picture->show();
  ASSERT_TRUE(picture->Draw());
  picture->OnTimer();
  EXPECT_EQ(Pixel(Shown(picture), 0, 0), kRed);
  // Widget pixel (0, 0) now shows picture pixel (4, 0), in the half that the second frame painted
  // blue.
  picture->SetPaintRect(QRect(4, 0, 4, 4));
  EXPECT_EQ(Pixel(Shown(picture), 0, 0), kBlue);
}

TEST(PictureEx, OneFrameGifIsAStillPictureWithoutAnimation) {
  GifBuilder gif(5, 3, TestPalette());
  gif.Control(20, 0).Image(0, 0, 5, 3, Solid(5, 3, 2)).Trailer();
  CPictureEx picture;
  ASSERT_TRUE(picture.Load(Bytes(gif.Bytes())));
  // A lone frame isn't counted: the count is 0 although the GIF loaded.
  EXPECT_EQ(picture.GetFrameCount(), 0);
  ASSERT_TRUE(picture.Draw());
  EXPECT_FALSE(picture.IsPlaying());
  EXPECT_FALSE(FrameTimer(picture)->isActive());
  EXPECT_EQ(picture.size(), QSize(5, 3));
  EXPECT_EQ(At(picture, 4, 2), kGreen);
}

TEST(PictureEx, JpegResourceShowsAtItsPixelSize) {
  CPictureEx picture;
  ASSERT_TRUE(picture.LoadResource(skin::IDJ_LOAD_SUCCESS, "JPEG"));
  EXPECT_FALSE(picture.IsGIF());
  EXPECT_EQ(picture.GetSize(), QSize(28, 28));
  EXPECT_EQ(picture.size(), QSize(28, 28));
  ASSERT_TRUE(picture.Draw());
  // JPEG is lossy, so colours are tested against limits and not exact values.
  EXPECT_GT(At(picture, 14, 4).green(), 150);  // the green badge
  EXPECT_LT(At(picture, 14, 4).red(), 90);
}

TEST(PictureEx, UnreadableDataFailsAndLeavesTheControlEmpty) {
  const std::string good = TwoFrameGif();
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"not a picture", "hello, world"},
      {"GIF header only", good.substr(0, 13)},
      {"first frame cut", good.substr(0, 40)},
      {"garbage after the screen", good.substr(0, 25) + "garbage"},
      {"PNG signature only", "\x89PNG\r\n\x1a\n"},
  };
  for (const auto& c : cases) {
    CPictureEx picture;
    // A good picture is loaded first, so a failed load must also discard what was there.
    ASSERT_TRUE(picture.Load(Bytes(good)));
    EXPECT_FALSE(picture.Load(Bytes(c.data))) << c.name;
    EXPECT_FALSE(picture.IsInitialised()) << c.name;
    EXPECT_EQ(picture.GetFrameCount(), 0) << c.name;
    EXPECT_FALSE(picture.Draw()) << c.name;
  }
}

TEST(PictureEx, EveryTruncationOfAnAnimationLoadsOrFailsCleanly) {
  const std::string whole = TwoFrameGif();
  CPictureEx picture;
  // Runs from no bytes at all up to the whole file. The same control is reused, so each load also
  // has to cope with what the one before left.
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    const bool loaded = picture.Load(Bytes(whole.substr(0, n)));
    if (loaded) {
      picture.Draw();
      picture.OnTimer();
      EXPECT_EQ(picture.MemoryPicture().size(), QSize(8, 4)) << n;
    } else {
      EXPECT_FALSE(picture.IsInitialised()) << n;
    }
  }
}

TEST(PictureEx, StopAndUnloadEndTheAnimation) {
  CPictureEx picture;
  ASSERT_TRUE(picture.Load(Bytes(TwoFrameGif())));
  ASSERT_TRUE(picture.Draw());
  picture.Stop();
  EXPECT_FALSE(picture.IsPlaying());
  EXPECT_FALSE(FrameTimer(picture)->isActive());
  // copy() detaches the pixels, so later drawing can't alter the image kept for comparison.
  const QImage before = picture.MemoryPicture().copy();
  picture.OnTimer();  // a late tick draws nothing
  EXPECT_EQ(picture.MemoryPicture(), before);
  ASSERT_TRUE(picture.Draw());
  picture.UnLoad();
  EXPECT_FALSE(FrameTimer(picture)->isActive());
  EXPECT_FALSE(picture.IsInitialised());
  EXPECT_EQ(picture.GetBkColor(), kWhite);
  picture.OnTimer();
  EXPECT_FALSE(picture.Draw());
}

TEST(PictureEx, ReloadingReplacesThePicture) {
  CPictureEx picture;
  ASSERT_TRUE(picture.Load(Bytes(TwoFrameGif())));
  ASSERT_TRUE(picture.Draw());
  ASSERT_TRUE(picture.LoadResource(skin::IDJ_LOAD_FAILURE, "JPEG"));
  EXPECT_FALSE(picture.IsPlaying());
  EXPECT_EQ(picture.GetFrameCount(), 0);
  EXPECT_EQ(picture.size(), QSize(28, 28));
  // Unlike unreadable data given to Load, a resource that isn't found keeps the former picture.
  EXPECT_FALSE(picture.LoadResource(99999, "JPEG"));  // no such resource: nothing changes
  EXPECT_EQ(picture.size(), QSize(28, 28));
}

TEST(PictureEx, LinkOpensOnClickAndAFailureIsReported) {
  Backdrop panel;
  auto* picture = new CPictureEx(&panel);
  ASSERT_TRUE(picture->LoadResource(skin::IDJ_LOAD_SUCCESS, "JPEG"));
  picture->show();
  QStringList opened, boxes;
  bool openWorks = true;
  // Both handlers refer to local variables, so they must be removed before the test returns. The
  // checks in between are EXPECTs, which don't leave early.
  SetShellOpenHandler([&](const QString& target) {
    opened << target;
    return openWorks;
  });
  SetMessageBoxHandler([&](const QString& text, const QString&, int) {
    boxes << text;
    return IDOK;
  });
  QTest::mouseClick(picture, Qt::LeftButton);
  EXPECT_TRUE(opened.isEmpty());  // not a link yet

  picture->SetLink(QStringLiteral("https://example.invalid/promo"));
  picture->SetHyperlink(true);
  QTest::mouseClick(picture, Qt::LeftButton);
  EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.invalid/promo")});
  EXPECT_TRUE(boxes.isEmpty());

  openWorks = false;
  QTest::mouseClick(picture, Qt::LeftButton);
  EXPECT_EQ(boxes, QStringList{GbkToQString("提供的超级链接或者指定的文件无法执行")});
  SetShellOpenHandler({});
  SetMessageBoxHandler({});
}

TEST(PictureEx, PromotionPictureComesFromTheBuyFolderOnly) {
  testing_support::TestAppFolder folder;
  std::filesystem::create_directories(folder / "buy");
  QFile file(QString::fromStdString((folder / "buy" / "a.gif").string()));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(Bytes(TwoFrameGif()));
  file.close();
  QFile outside(QString::fromStdString((folder / "secret.gif").string()));
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.write(Bytes(TwoFrameGif()));
  outside.close();

  Backdrop panel;
  // Declared after the panel so that it is destroyed first and leaves the panel's children; the
  // other way round, the panel would delete a stack object.
  CPictureEx picture;
  // The position comes as text and its leading digits count: "12abc" gives x = 12.
  ASSERT_TRUE(CreatePromoPicture("a.gif", &panel, &picture, "12abc", "7"));
  EXPECT_EQ(picture.parentWidget(), &panel);
  EXPECT_EQ(picture.pos(), QPoint(12, 7));
  EXPECT_TRUE(picture.isVisible());
  EXPECT_EQ(picture.GetFrameCount(), 2);

  CPictureEx other;
  // This file exists and holds the same valid GIF, so the refusal is due to where it lies, not to
  // its content.
  EXPECT_FALSE(CreatePromoPicture("../secret.gif", &panel, &other, "0", "0"));
  EXPECT_FALSE(CreatePromoPicture("missing.gif", &panel, &other, "x", "0"));
  EXPECT_EQ(other.pos(), QPoint(0, 0));
  EXPECT_FALSE(other.IsInitialised());
}

}  // namespace
