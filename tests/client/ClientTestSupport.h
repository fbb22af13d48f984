#pragma once
// Helpers of the client widget tests: a plain parent on a known colour,
// pixels of what a widget shows, and GIFs in solid colours.
#include <QColor>
#include <QImage>
#include <QWidget>
#include <ostream>
#include <string>
#include <vector>

#include "GifBuilder.h"

// Readable Qt values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QPoint& p, std::ostream* out) { *out << '(' << p.x() << ", " << p.y() << ')'; }
inline void PrintTo(const QColor& c, std::ostream* out) {
  *out << "rgba(" << c.red() << ", " << c.green() << ", " << c.blue() << ", " << c.alpha() << ')';
}

namespace client_test {

// A shown top-level widget filled with `colour`, for children to paint over.
class Backdrop : public QWidget {
 public:
  explicit Backdrop(const QColor& colour = QColor(10, 20, 30), QSize size = QSize(300, 200));
};

// What `child` shows, including the parent's painting under it.
QImage Shown(QWidget* child);
QColor Pixel(const QImage& image, int x, int y);

// Sends enter and leave as the window system would when the mouse moves.
void Enter(QWidget* widget);
void Leave(QWidget* widget);

// A frame of one colour (a palette index) covering w x h.
std::vector<std::uint8_t> Solid(int w, int h, std::uint8_t index);

// Palette of the test GIFs: 0 black, 1 red, 2 green, 3 blue.
const GifBuilder::Palette& TestPalette();
QColor PaletteColour(int index);

// Two frames on a 8 x 4 screen: red on the left half (delay `first`), blue
// on the right half (delay `second`).
std::string TwoFrameGif(int first = 0, int second = 50);

// Writes screenshots of the gallery.
void SaveShot(const QImage& image, const std::string& name);

}  // namespace client_test
