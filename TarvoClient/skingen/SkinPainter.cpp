/*
 * Paints the building blocks from which the skin's pictures are put together: text, gradients,
 * button faces, glyphs and icons. Functions that return a QImage start from Canvas and paint it
 * themselves, while those that take a QPainter draw on whatever the caller has open. DrawText and
 * DrawGlyph save and restore that painter, so the caller's pen, brush and font survive them.
 * Drawing text needs a QGuiApplication, which main creates before it draws the first picture.
 */
#include "SkinPainter.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace skinpaint {

QString Text(const char16_t* utf16) { return QString::fromUtf16(utf16); }

QFont Font(int pixels, bool bold) {
  QFont f(Text(u"微软雅黑"));
  // Sized in pixels rather than points, so a caption takes the same room whatever the screen's DPI
  // is.
  f.setPixelSize(pixels);
  f.setBold(bold);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QImage Canvas(int width, int height, const QColor& fill) {
  // A new QImage holds uninitialised pixels, so the fill is needed even for the transparent
  // default.
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  return image;
}

void Gradient(QPainter& p, const QRect& r, const QColor& top, const QColor& bottom) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(r, g);
}

void DrawText(QPainter& p, const QRect& r, const QString& text, int pixels, bool bold, const QColor& colour,
              int flags) {
  p.save();
  p.setFont(Font(pixels, bold));
  p.setPen(colour);
  p.drawText(r, flags, text);
  p.restore();
}

QImage Face(int width, int height, const QColor& top, const QColor& bottom, const QColor& border,
            const QString& caption, const QColor& ink, int pixels) {
  QImage image = Canvas(width, height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Moved in by half a pixel so that the 1 pixel border, centred on the path, fills whole pixels:
  // at 72 by 28 the rectangle runs from 0.5 to 71.5 and 27.5.
  QRectF r(0.5, 0.5, width - 1.0, height - 1.0);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.setBrush(g);
  p.setPen(QPen(border, 1));
  // Corners have a radius of 4 from a height of 16 up; a lower face gets a quarter of its height,
  // so 12 gives 3.
  const qreal radius = std::min(4.0, height / 4.0);
  p.drawRoundedRect(r, radius, radius);
  if (!caption.isEmpty()) DrawText(p, image.rect(), caption, pixels, true, ink, Qt::AlignCenter);
  return image;
}

QImage LightFace(int width, int height) {
  return Face(width, height, QColor(255, 255, 255), QColor(236, 242, 249), QColor(190, 204, 222));
}

void TitleBar(QPainter& p, int width, int height, const QString& title) {
  Gradient(p, QRect(0, 0, width, height), kBrand, kBrandDark.lighter(130));
  // The title stops 86 pixels short of the right edge, which keeps that end of the band free: at
  // width 360 it gets x 14 to 274.
  DrawText(p, QRect(14, 0, width - 100, height), title, 14, true, Qt::white, Qt::AlignVCenter | Qt::AlignLeft);
}

QImage PopupBack(int width, int height, const QString& title) {
  QImage image = Canvas(width, height, Qt::white);
  QPainter p(&image);
  TitleBar(p, width, 34, title);
  p.setPen(kLine);
  // Drawn after the title bar so that the outline also runs over the band's edges. The 1 pixel pen
  // reaches one past the given size, hence the minus 1.
  p.drawRect(0, 0, width - 1, height - 1);
  return image;
}

void DrawGlyph(QPainter& p, const QRectF& r, Glyph glyph, const QColor& colour, qreal width) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QPointF c = r.center();
  // Shapes are given as fractions of this, from the centre, with y growing downwards. The shorter
  // side counts, so a glyph is not stretched: a 9 by 9 box gives 4.5, and Close reaches 2.25
  // pixels each way.
  const qreal s = std::min(r.width(), r.height()) / 2.0;  // half extent
  auto line = [&](qreal x1, qreal y1, qreal x2, qreal y2) {
    p.drawLine(QPointF(c.x() + x1 * s, c.y() + y1 * s), QPointF(c.x() + x2 * s, c.y() + y2 * s));
  };
  auto chevron = [&](qreal dx, qreal dir) {  // dir -1 left, 1 right
    // The tip lies 0.25 from dx on the side dir points to, the open ends 0.25 on the other side.
    line(dx - dir * 0.25, -0.5, dx + dir * 0.25, 0);
    line(dx + dir * 0.25, 0, dx - dir * 0.25, 0.5);
  };
  switch (glyph) {
    case Glyph::Close:
      line(-0.5, -0.5, 0.5, 0.5);
      line(-0.5, 0.5, 0.5, -0.5);
      break;
    case Glyph::Minimise:
      line(-0.55, 0.1, 0.55, 0.1);
      break;
    case Glyph::Menu:
      line(-0.6, -0.45, 0.6, -0.45);
      line(-0.6, 0, 0.6, 0);
      line(-0.6, 0.45, 0.6, 0.45);
      break;
    case Glyph::Chevron:
      line(-0.45, -0.2, 0, 0.25);
      line(0, 0.25, 0.45, -0.2);
      break;
    case Glyph::ChevronLeft: chevron(0, -1); break;
    case Glyph::ChevronRight: chevron(0, 1); break;
    // The tips land at -0.45 and 0; DoubleRight mirrors this with tips at 0 and 0.45.
    case Glyph::DoubleLeft: chevron(-0.2, -1); chevron(0.25, -1); break;
    case Glyph::DoubleRight: chevron(-0.25, 1); chevron(0.2, 1); break;
    case Glyph::Card:
      p.drawRoundedRect(QRectF(c.x() - 0.7 * s, c.y() - 0.45 * s, 1.4 * s, 0.9 * s), 1.5, 1.5);
      line(-0.7, -0.15, 0.7, -0.15);
      break;
    case Glyph::Mobile:
      p.drawRoundedRect(QRectF(c.x() - 0.38 * s, c.y() - 0.7 * s, 0.76 * s, 1.4 * s), 1.5, 1.5);
      line(-0.1, 0.5, 0.1, 0.5);
      break;
    case Glyph::Phone: {
      QPainterPath path;
      path.moveTo(c.x() - 0.55 * s, c.y() - 0.6 * s);
      path.quadTo(c.x() - 0.7 * s, c.y() + 0.2 * s, c.x() + 0.6 * s, c.y() + 0.6 * s);
      p.drawPath(path);
      line(-0.55, -0.6, -0.25, -0.35);
      line(0.6, 0.6, 0.35, 0.3);
      break;
    }
    case Glyph::Drop: {
      QPainterPath path;
      path.moveTo(c.x(), c.y() - 0.7 * s);
      path.cubicTo(c.x() + 0.7 * s, c.y(), c.x() + 0.5 * s, c.y() + 0.7 * s, c.x(), c.y() + 0.7 * s);
      path.cubicTo(c.x() - 0.5 * s, c.y() + 0.7 * s, c.x() - 0.7 * s, c.y(), c.x(), c.y() - 0.7 * s);
      p.drawPath(path);
      break;
    }
    case Glyph::Star: {
      QPainterPath path;
      for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart, starting straight up; even ones lie on the outer radius,
        // odd ones on the inner, which gives five spikes.
        const qreal a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const qreal rad = (i % 2 ? 0.32 : 0.75) * s;
        QPointF pt(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
        i ? path.lineTo(pt) : path.moveTo(pt);
      }
      path.closeSubpath();
      p.drawPath(path);
      break;
    }
    case Glyph::Plus:
      line(-0.6, 0, 0.6, 0);
      line(0, -0.6, 0, 0.6);
      break;
    case Glyph::Gear:
      p.drawEllipse(c, 0.38 * s, 0.38 * s);
      for (int i = 0; i < 8; ++i) {
        const qreal a = i * std::numbers::pi / 4;
        line(0.55 * std::cos(a), 0.55 * std::sin(a), 0.8 * std::cos(a), 0.8 * std::sin(a));
      }
      break;
    case Glyph::Chat: {
      p.drawRoundedRect(QRectF(c.x() - 0.7 * s, c.y() - 0.6 * s, 1.4 * s, 1.0 * s), 2, 2);
      line(-0.3, 0.4, -0.45, 0.75);
      line(-0.45, 0.75, 0.05, 0.4);
      break;
    }
    case Glyph::Check:
      line(-0.5, 0.05, -0.15, 0.4);
      line(-0.15, 0.4, 0.5, -0.35);
      break;
    case Glyph::Cross:
      line(-0.4, -0.4, 0.4, 0.4);
      line(-0.4, 0.4, 0.4, -0.4);
      break;
    case Glyph::Refresh:
      // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock: 30 to 310
      // degrees, which leaves a gap at the right. The two lines below form the arrow head at the
      // 30 degree end.
      p.drawArc(QRectF(c.x() - 0.6 * s, c.y() - 0.6 * s, 1.2 * s, 1.2 * s), 30 * 16, 280 * 16);
      line(0.55, -0.55, 0.55, -0.2);
      line(0.55, -0.2, 0.2, -0.25);
      break;
    case Glyph::Person:
      p.drawEllipse(QPointF(c.x(), c.y() - 0.25 * s), 0.3 * s, 0.3 * s);
      p.drawArc(QRectF(c.x() - 0.6 * s, c.y() + 0.15 * s, 1.2 * s, 1.0 * s), 0, 180 * 16);
      break;
  }
  p.restore();
}

QImage RoundIcon(int size, const QColor& fill, Glyph glyph) {
  QImage image = Canvas(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
  // The glyph box keeps about half the disc: size 28 gives an inset of 7.28 and a box of 13.44,
  // with a pen of 2. Below about 17 the pen stays at 1.2 so that the lines remain visible.
  const qreal inset = size * 0.26;
  DrawGlyph(p, QRectF(inset, inset, size - 2 * inset, size - 2 * inset), glyph, Qt::white,
            std::max(1.2, size / 14.0));
  return image;
}

}  // namespace skinpaint
