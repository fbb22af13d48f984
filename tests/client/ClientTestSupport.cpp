/*
 * Supplies the widget tests with a known background, pictures of what a widget shows, hand-made
 * mouse events and small GIFs. Tests place a widget on a Backdrop, change its state with Enter or
 * Leave, and read the result through Shown and Pixel. The GIF helpers share one palette, so a test
 * can compare a shown pixel with PaletteColour.
 */
#include "ClientTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QPalette>

namespace client_test {

Backdrop::Backdrop(const QColor& colour, QSize size) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, colour);
  setPalette(palette);
  // A child widget does not fill its background by default; this makes the palette's window colour
  // appear wherever the backdrop is placed.
  setAutoFillBackground(true);
  resize(size);
  show();
}

QImage Shown(QWidget* child) {
  QWidget* top = child->window();
  // The whole window is grabbed and then cut, because grabbing the child alone would leave out
  // what its parent paints under it.
  const QImage whole = top->grab().toImage();
  const QRect area(child->mapTo(top, QPoint(0, 0)), child->size());
  return whole.copy(area).convertToFormat(QImage::Format_RGB32);
}

QColor Pixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

void Enter(QWidget* widget) {
  const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
  QEnterEvent event(local, local, widget->mapToGlobal(local));
  // Sent directly and handled before the call returns, so the test can check the new state on its
  // next line.
  QApplication::sendEvent(widget, &event);
}

void Leave(QWidget* widget) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(widget, &event);
}

std::vector<std::uint8_t> Solid(int w, int h, std::uint8_t index) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), index);
}

const GifBuilder::Palette& TestPalette() {
  static const GifBuilder::Palette palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  return palette;
}

QColor PaletteColour(int index) {
  // Entry 1 is 0xFF0000, which the shifts split into 255, 0 and 0.
  const std::uint32_t c = TestPalette()[static_cast<std::size_t>(index)];
  return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

std::string TwoFrameGif(int first, int second) {
  GifBuilder gif(8, 4, TestPalette());
  gif.Loop();
  gif.Control(first, 1).Image(0, 0, 4, 4, Solid(4, 4, 1));
  // Starts at x = 4 and covers only the right half; the left half is not part of this frame.
  gif.Control(second, 1).Image(4, 0, 4, 4, Solid(4, 4, 3));
  gif.Trailer();
  return gif.Bytes();
}

void SaveShot(const QImage& image, const std::string& name) {
  const QDir dir(QStringLiteral(TARVO_SCREENSHOT_DIR));
  ASSERT_TRUE(dir.mkpath(QStringLiteral("."))) << TARVO_SCREENSHOT_DIR;
  const QString file = dir.filePath(QString::fromStdString(name) + QStringLiteral(".png"));
  ASSERT_FALSE(image.isNull()) << name;
  EXPECT_TRUE(image.save(file)) << file.toStdString();
}

}  // namespace client_test
