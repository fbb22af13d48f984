/*
 * Paints the client's window and page backgrounds, one function per image. Each makes a canvas of
 * the requested size, paints it from back to front and returns it, so later calls cover earlier
 * ones. Positions are mostly fixed pixels, while bands, frames and footers follow the width and
 * height passed in. The local helpers save and restore the painter, so their pen, brush and
 * antialiasing do not leak into what is drawn next.
 */
#include <QPainter>
#include <QPainterPath>

#include "SkinPainter.h"
#include "SkinTable.h"

using namespace skinpaint;

namespace {

// Large faint circles that give the dark windows some depth.
void Bubbles(QPainter& p, const QRect& r) {
  // Only the size of the rectangle is used, and the centres are measured from the painter's
  // origin, so it has to start at 0,0. No clip is set: circles reach beyond a low band, but white
  // on a white canvas does not show there.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 14));
  p.drawEllipse(QPointF(r.width() * 0.85, r.height() * 0.1), r.width() * 0.28, r.width() * 0.28);
  p.drawEllipse(QPointF(r.width() * 0.05, r.height() * 0.95), r.width() * 0.22, r.width() * 0.22);
  p.setBrush(QColor(255, 255, 255, 9));
  p.drawEllipse(QPointF(r.width() * 0.6, r.height() * 1.1), r.width() * 0.35, r.width() * 0.35);
  p.restore();
}

void Logo(QPainter& p, int x, int y, int size) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(x, y, size, size), size * 0.22, size * 0.22);
  // Multiplies before dividing, since 2 / 3 alone is zero in integers: a size of 42 gives a letter
  // size of 28.
  DrawText(p, QRect(x, y, size, size), "T", size * 2 / 3, true, kBrand, Qt::AlignCenter);
  p.restore();
}

void Card(QPainter& p, const QRectF& r, int alpha) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The border has twice the fill's alpha, so alpha must stay at 127 or less to remain in QColor's
  // range; 26 gives 52. Callers pass coordinates ending in .5 so that the one-pixel antialiased
  // border falls on whole pixels.
  p.setPen(QPen(QColor(255, 255, 255, alpha * 2), 1));
  p.setBrush(QColor(255, 255, 255, alpha));
  p.drawRoundedRect(r, 8, 8);
  p.restore();
}

}  // namespace

QImage MainBack(int w, int h) {
  QImage image = Canvas(w, h, Qt::white);
  QPainter p(&image);
  QLinearGradient band(0, 0, w, 0);
  band.setColorAt(0, kBrandDark);
  band.setColorAt(1, kBrand);
  p.fillRect(QRect(0, 0, w, 88), band);
  Bubbles(p, QRect(0, 0, w, 88));
  Logo(p, 24, 22, 42);
  DrawText(p, QRect(78, 18, 400, 30), Text(u"Tarvo 一卡通"), 24, true, Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
  DrawText(p, QRect(80, 48, 400, 20), Text(u"城市一卡通 · 自助充值服务"), 12, false, QColor(220, 232, 250),
           Qt::AlignLeft | Qt::AlignVCenter);
  // Notice strip.
  p.fillRect(QRect(0, 88, w, 41), QColor(250, 251, 253));
  // Row 128 is the last of the notice strip, which covers rows 88 to 128; the left column starts
  // right below.
  p.fillRect(QRect(0, 128, w, 1), kLine);
  DrawText(p, QRect(20, 101, 94, 21), Text(u"最新公告："), 13, true, kMuted, Qt::AlignRight | Qt::AlignVCenter);
  // Left column and footer.
  p.fillRect(QRect(0, 129, 177, h - 129 - 39), kSide);
  // The left column fills what remains between the strip and the 39-pixel footer: at a height of
  // 600 it is 432 high and ends at 561, where the footer begins. This line takes the column's last
  // pixel, x 176.
  p.fillRect(QRect(176, 129, 1, h - 129 - 39), kLine);
  p.fillRect(QRect(0, h - 39, w, 39), kSide);
  p.fillRect(QRect(0, h - 39, w, 1), kLine);
  return image;
}

QImage LoginBack(int w, int h) {
  QImage image = Canvas(w, h);
  QPainter p(&image);
  Gradient(p, image.rect(), kBrandDark, kBrand);
  Bubbles(p, image.rect());
  Logo(p, 282, 118, 58);
  DrawText(p, QRect(356, 112, 400, 44), Text(u"Tarvo 一卡通客户端"), 30, true, Qt::white,
           Qt::AlignLeft | Qt::AlignVCenter);
  DrawText(p, QRect(358, 154, 400, 24), Text(u"便捷充值 · 安全可靠 · 随时随地"), 15, false, QColor(205, 222, 248),
           Qt::AlignLeft | Qt::AlignVCenter);
  // Drawn before the captions so that they lie on top of it. Both are centred on y 341.5, so
  // moving the card means moving the captions too.
  Card(p, QRectF(186.5, 308.5, 528, 66), 26);
  DrawText(p, QRect(196, 331, 40, 21), Text(u"账号"), 13, true, Qt::white, Qt::AlignRight | Qt::AlignVCenter);
  DrawText(p, QRect(374, 331, 40, 21), Text(u"密码"), 13, true, Qt::white, Qt::AlignRight | Qt::AlignVCenter);
  DrawText(p, QRect(0, h - 34, w, 20), Text(u"Tarvo 城市一卡通服务"), 11, false, QColor(255, 255, 255, 130),
           Qt::AlignCenter);
  return image;
}

QImage RegBack(int w, int h) {
  QImage image = Canvas(w, h);
  QPainter p(&image);
  Gradient(p, image.rect(), QColor(26, 52, 92), QColor(40, 82, 136));
  Bubbles(p, image.rect());
  Logo(p, 40, 34, 36);
  DrawText(p, QRect(86, 32, 300, 40), Text(u"新用户注册"), 22, true, Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
  DrawText(p, QRect(0, 130, w, 30), Text(u"请填写以下信息完成注册"), 13, false, QColor(210, 210, 210),
           Qt::AlignCenter);
  // Reaches x 830.5 and y 386.5 whatever the image size, so a smaller image would cut it off.
  Card(p, QRectF(70.5, 186.5, 760, 200), 18);
  return image;
}

QImage WaitBack(int w, int h) {
  QImage image = Canvas(w, h, Qt::white);
  QPainter p(&image);
  TitleBar(p, w, 36, Text(u"温馨提示"));
  p.setPen(kLine);
  // Drawn last so that the frame also runs over the title bar. The size is reduced by one because
  // the outline would otherwise fall outside the right and bottom edges.
  p.drawRect(0, 0, w - 1, h - 1);
  return image;
}

QImage PageBack(int w, int h) {
  QImage image = Canvas(w, h, Qt::white);
  QPainter p(&image);
  p.fillRect(QRect(0, h - 1, w, 1), kLine);
  return image;
}

QImage PanelBack(int w, int h) {
  QImage image = Canvas(w, h);
  QPainter p(&image);
  Gradient(p, image.rect(), QColor(246, 249, 253), Qt::white);
  return image;
}

QImage ReloadBack(int w, int h, bool withCaptions) {
  QImage image = Canvas(w, h, Qt::white);
  QPainter p(&image);
  Gradient(p, QRect(0, 0, w, 96), kBrandDark, kBrand);
  Bubbles(p, QRect(0, 0, w, 96));
  DrawText(p, QRect(28, 24, w - 56, 30), Text(u"一卡通充值"), 20, true, Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
  DrawText(p, QRect(28, 54, w - 56, 20), Text(u"充值过程中请勿移开卡片或拔出终端"), 12, false,
           QColor(215, 228, 248), Qt::AlignLeft | Qt::AlignVCenter);
  if (withCaptions) {
    const char16_t* captions[] = {u"卡号：", u"充值金额：", u"充值前余额：", u"充值后余额："};
    for (int i = 0; i < 4; ++i) {
      // Rows are 18 pixels apart from y 136, so the fourth ends at 208, just above the dividing
      // line at 212. A further caption would run into that line, and the loop bound has to match
      // the array.
      DrawText(p, QRect(40, 136 + 18 * i, 136, 18), Text(captions[i]), 14, false, kMuted,
               Qt::AlignRight | Qt::AlignVCenter);
    }
  }
  p.fillRect(QRect(24, 212, w - 48, 1), kLine);
  p.setPen(kLine);
  p.drawRect(0, 0, w - 1, h - 1);
  return image;
}
