// The skin's loading animations as a GIF reader other than the client's own
// (Qt's) decodes them: a blue block slides from left to right along a light
// grey track on white, in exactly these colours.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kTrack = qRgb(227, 233, 241);
const QRgb kBlock = qRgb(38, 110, 214);

std::string Rgb(QRgb c) {
  return "(" + std::to_string(qRed(c)) + ", " + std::to_string(qGreen(c)) + ", " + std::to_string(qBlue(c)) + ")";
}

TEST(SkinAnimation, BlueBlockSlidesRightAlongAGreyTrackOnWhite) {
  for (const int id : {skin::IDG_LOADING, skin::IDG_WAIT_PROGRESS}) {
    SCOPED_TRACE("animation " + std::to_string(id));
    QByteArray bytes = LoadSkinResource(id, "GIF");
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "gif");
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.size(), QSize(220, 10));

    int frames = 0;
    int framesWithWholeBlock = 0;
    double lastBlockCentre = -1;
    QImage frame;
    while (reader.read(&frame)) {
      ++frames;
      SCOPED_TRACE("frame " + std::to_string(frames));
      frame = frame.convertToFormat(QImage::Format_RGB32);
      ASSERT_EQ(frame.size(), QSize(220, 10));
      // Outside the rounded track: the background.
      for (const QPoint corner : {QPoint(0, 0), QPoint(219, 0), QPoint(0, 9), QPoint(219, 9)})
        EXPECT_EQ(Rgb(frame.pixel(corner)), Rgb(kWhite)) << "corner " << corner.x() << "," << corner.y();
      // The middle row is track and block but for the blended edges.
      int track = 0, block = 0, blockSum = 0;
      for (int x = 0; x < 220; ++x) {
        const QRgb c = frame.pixel(x, 5);
        if (c == kTrack) ++track;
        if (c == kBlock) {
          ++block;
          blockSum += x;
        }
      }
      EXPECT_GE(track + block, 200) << "middle row: " << Rgb(frame.pixel(110, 5)) << " at its centre";
      if (block >= 40) ++framesWithWholeBlock;
      if (block > 0) {
        const double centre = double(blockSum) / block;
        EXPECT_GT(centre, lastBlockCentre) << "the block moves right";
        lastBlockCentre = centre;
      }
    }
    EXPECT_GE(frames, 8);
    EXPECT_GE(framesWithWholeBlock, 4) << "frames that show the whole block";
  }
}

}  // namespace
