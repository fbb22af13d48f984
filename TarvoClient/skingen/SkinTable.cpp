/*
 * Holds the list of the skin's pictures and animations, and the functions that draw its buttons,
 * tabs, icons and progress bar. SkinPictures and SkinAnimations only build entries; nothing is
 * painted until main calls an entry's draw. Main then compares each picture with the width and
 * height in its entry and stops on a mismatch, so the size stated there and the one passed to the
 * drawing function must agree. Type and id together form the file name, so that pair has to be
 * unique.
 */
#include "SkinTable.h"

#include <QPainter>
#include <QPainterPath>

#include "GifBuilder.h"
#include "SkinPainter.h"
#include "controls/SkinIds.h"

using namespace skinpaint;
using namespace skin;

namespace {

// Close and minimise buttons sit on the blue top band of every window.
QImage CaptionButton(int w, int h, Glyph glyph, bool hover, bool danger) {
  QImage image = Canvas(w, h);
  QPainter p(&image);
  // Without hover the background stays transparent and the band shows through. The plain hover is
  // white at alpha 60, which only lightens the band, while the danger one is an opaque red.
  if (hover) p.fillRect(image.rect(), danger ? QColor(232, 17, 35) : QColor(255, 255, 255, 60));
  const qreal g = 4.5;
  DrawGlyph(p, QRectF(w / 2.0 - g, h / 2.0 - g, 2 * g, 2 * g), glyph, Qt::white, 1.3);
  return image;
}

// A tab of the main window's left column; the selected one is a white card
// with a blue edge.
QImage Tab(int w, int h, const QString& title, Glyph glyph, bool selected) {
  QImage image = Canvas(w, h);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = selected ? kBrand : kInk;
  if (selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBrandLight);
    // Leaves two transparent rows above and below, so cards of neighbouring tabs do not touch: at
    // height 38 it fills rows 2 to 35. The 4 pixel strip drawn next lies over its left end.
    p.drawRect(QRectF(0, 2, w, h - 4));
    p.setBrush(kBrand);
    p.drawRect(QRectF(0, 2, 4, h - 4));
  }
  DrawGlyph(p, QRectF(24, h / 2.0 - 7, 14, 14), glyph, ink, 1.5);
  // The flag also serves as the bold argument, so a selected title is both blue and bold. The text
  // starts at 48, ten pixels after the glyph box, which ends at 38.
  DrawText(p, QRect(48, 0, w - 48, h), title, 14, selected, ink, Qt::AlignVCenter | Qt::AlignLeft);
  return image;
}

QImage SubTab(int w, int h, const QString& title, bool selected) {
  QImage image = Canvas(w, h);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Made taller than the picture so that only the top corners look round: at height 36 it
    // reaches down to 44, and the lower corners, which begin at 40, are cut off.
    p.drawRoundedRect(QRectF(1, 4, w - 2, h + 4), 4, 4);
    p.fillRect(QRect(1, h - 3, w - 2, 3), kBrand);
  }
  DrawText(p, image.rect(), title, 13, selected, selected ? kBrand : kMuted, Qt::AlignCenter);
  return image;
}

QImage Icon(int size, const QColor& fill, Glyph glyph) { return RoundIcon(size, fill, glyph); }

// Icons that captions begin beside: a smaller disc at the left of the
// picture leaves room for the blanks the captions start with.
QImage SideIcon(int size, const QColor& fill, Glyph glyph) {
  // For size 22 the disc is 16 wide and sits at x 0, y 3, which leaves six empty columns at the
  // right.
  const int disc = size - 6;
  QImage image = Canvas(size, size);
  QPainter p(&image);
  p.drawImage(0, (size - disc) / 2, RoundIcon(disc, fill, glyph));
  return image;
}

// A menu item picture: menus are white, so no transparency.
QImage MenuBitmap(int size, Glyph glyph) {
  QImage image = Canvas(size, size, Qt::white);
  QPainter p(&image);
  DrawGlyph(p, QRectF(2, 2, size - 4, size - 4), glyph, kBrand, 1.3);
  return image;
}

// Face with a small glyph at the left: captions over it begin with blanks.
QImage GlyphFace(int w, int h, Glyph glyph) {
  QImage image = LightFace(w, h);
  QPainter p(&image);
  // The glyph box ends at x 17; GlyphCaptionFace starts its caption at 18, so moving one means
  // moving the other.
  DrawGlyph(p, QRectF(8, h / 2.0 - 4.5, 9, 9), glyph, kBrand, 1.5);
  return image;
}

// A picture-only button: a glyph at the left and its caption in the rest.
QImage GlyphCaptionFace(int w, int h, Glyph glyph, const QString& caption) {
  QImage image = GlyphFace(w, h, glyph);
  QPainter p(&image);
  // The caption is centred in what remains right of the glyph, not in the whole face: at width 72
  // that is x 18 to 70.
  DrawText(p, QRect(18, 0, w - 20, h), caption, 12, false, QColor(40, 40, 40), Qt::AlignCenter);
  return image;
}

// A light face with its dark caption drawn in.
QImage CaptionFace(int w, int h, const QString& caption) {
  // The three face colours repeat those of LightFace, so both kinds of button look alike. Change
  // them in both places.
  return Face(w, h, QColor(255, 255, 255), QColor(236, 242, 249), QColor(190, 204, 222), caption, QColor(40, 40, 40),
              12);
}

QImage BlueFace(int w, int h, const QString& caption = {}) {
  // The shades are percentages of kBrand: a slightly lighter top, a darker bottom and a still
  // darker border. With no caption the face stays blank, as the profile and password buttons use
  // it.
  return Face(w, h, kBrand.lighter(112), kBrand.darker(108), kBrand.darker(120), caption, Qt::white, 14);
}

// A strip of `cells` arrows: normal, pointed, pressed.
QImage ArrowStrip(int cellW, int h, qreal glyphSize) {
  // The strip is three cells wide, so the width in the table must be three times cellW: 21 gives
  // 63 and 15 gives 45.
  QImage image = Canvas(cellW * 3, h);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink[3] = {kMuted, kBrand, Qt::white};
  for (int i = 0; i < 3; ++i) {
    QRectF cell(i * cellW, 0, cellW, h);
    if (i == 2) {
      p.setPen(Qt::NoPen);
      // The 2 pixel margin on each side keeps the fill inside its own cell, so no colour shows at
      // the edge of the next one.
      p.setBrush(kBrand);
      p.drawRoundedRect(cell.adjusted(2, 2, -2, -2), 3, 3);
    } else if (i == 1) {
      p.setPen(Qt::NoPen);
      p.setBrush(kBrandLight);
      p.drawRoundedRect(cell.adjusted(2, 2, -2, -2), 3, 3);
    }
    QPointF c = cell.center();
    DrawGlyph(p, QRectF(c.x() - glyphSize / 2, c.y() - glyphSize / 2, glyphSize, glyphSize), Glyph::Chevron,
              ink[i], 1.6);
  }
  return image;
}

QImage DateFace(int w, int h) {
  QImage image = Canvas(w, h);
  QPainter p(&image);
  // At 19 by 24 this fills rows 3 to 20 from column 1 on; the separator below takes column 0, rows
  // 4 to 19. The rest stays transparent.
  p.fillRect(QRect(1, 3, w - 1, h - 6), QColor(246, 248, 251));
  p.fillRect(QRect(0, 4, 1, h - 8), kLine);
  return image;
}

QImage Avatar(int size) {
  QImage image = Canvas(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The 2 pixel pen is centred on an ellipse 2 pixels in from the edge, so the ring covers the
  // band from 1 to 3 pixels.
  p.setPen(QPen(kLine, 2));
  p.setBrush(kBrandLight);
  p.drawEllipse(QRectF(2, 2, size - 4, size - 4));
  p.setPen(Qt::NoPen);
  p.setBrush(kBrand.lighter(130));
  p.drawEllipse(QPointF(size / 2.0, size * 0.4), size * 0.16, size * 0.16);
  QPainterPath body;
  body.addEllipse(QPointF(size / 2.0, size * 0.86), size * 0.3, size * 0.24);
  QPainterPath clip;
  // Matches the inner edge of the ring. The shoulders' ellipse reaches below the picture (at size
  // 96 its bottom is at about 105.6), so cutting it with this circle makes them follow the ring
  // instead of covering it.
  clip.addEllipse(QRectF(3, 3, size - 6, size - 6));
  p.drawPath(body.intersected(clip));
  return image;
}

// Result picture of a load, on the white body of the load dialog.
QImage ResultBadge(int size, const QColor& fill, Glyph glyph) {
  // These pictures are saved as JPEG, which holds no transparency, so the smooth edge of the disc
  // must be blended onto white here.
  QImage image = Canvas(size, size, Qt::white);
  QPainter p(&image);
  p.drawImage(0, 0, RoundIcon(size, fill, glyph));
  return image;
}

QImage AppIcon(int size) {
  QImage image = Canvas(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, size);
  g.setColorAt(0, kBrand.lighter(115));
  g.setColorAt(1, kBrandDark);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
  // Integer arithmetic: size 64 gives a letter 42 pixels high.
  DrawText(p, image.rect(), "T", size * 2 / 3, true, Qt::white, Qt::AlignCenter);
  return image;
}

// An indeterminate progress bar: a blue block slides along a grey track.
std::string Progress(int w, int h, int frames) {
  // Three ramps of 85 steps make 255 colours, which fits the 256 that one byte can index. They
  // cover the blends that smooth edges produce: white with track, track with blue, and white with
  // blue. Dividing by 84 makes each ramp reach both of its end colours exactly.
  QVector<QRgb> table;
  const QColor white(255, 255, 255), track(227, 233, 241);
  auto lerp = [](const QColor& a, const QColor& b, double t) {
    return qRgb(a.red() + (b.red() - a.red()) * t, a.green() + (b.green() - a.green()) * t,
                a.blue() + (b.blue() - a.blue()) * t);
  };
  for (int i = 0; i < 85; ++i) {
    table << lerp(white, track, i / 84.0) << lerp(track, kBrand, i / 84.0) << lerp(white, kBrand, i / 84.0);
  }
  GifBuilder::Palette palette;
  // The order must stay that of the table, because the pixel values found with the table are used
  // as indexes into this palette. The mask drops the alpha byte that qRgb sets.
  for (QRgb c : table) palette.push_back(c & 0xFFFFFF);
  GifBuilder gif(w, h, palette);
  gif.Loop();
  const int block = w / 4;
  for (int f = 0; f < frames; ++f) {
    QImage image = Canvas(w, h, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);
    p.setClipRect(QRect(0, 0, w, h));
    // The block starts just outside the left edge and would be just outside the right one at f
    // equal to frames. At width 220 with 16 frames it goes from -55 in steps of about 17.2 to
    // about 202.8; the next step, 220, shows a bare track just like frame 0, so the loop has no
    // jump.
    const qreal x = -block + (w + block) * f / double(frames);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(x, 0, block, h), h / 2.0, h / 2.0);
    QPainterPath trackPath;
    trackPath.addRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);
    p.setBrush(kBrand);
    // Cutting the block with the track's outline keeps it within the rounded ends while it enters
    // and leaves.
    p.drawPath(bar.intersected(trackPath));
    // Painting has to be finished before the image is converted and its pixels are read.
    p.end();
    // ThresholdDither takes the closest table colour without dithering, so flat areas stay free of
    // speckles.
    QImage indexed = image.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
    std::vector<std::uint8_t> pixels;
    pixels.reserve(w * h);
    // Copied row by row because QImage pads each row to a multiple of four bytes: a width of 222
    // would take 224. Only the first w bytes of a row are pixels.
    for (int y = 0; y < h; ++y) {
      const uchar* line = indexed.constScanLine(y);
      pixels.insert(pixels.end(), line, line + w);
    }
    // In a GIF the control block applies to the image that follows it, so it is written first,
    // once for each frame. Every image covers the full w by h area.
    gif.Control(6, 1).Image(0, 0, w, h, pixels);
  }
  // The trailer ends a GIF stream, so it comes after the last frame and before the bytes are
  // taken.
  gif.Trailer();
  return gif.Bytes();
}

}  // namespace

std::vector<SkinPicture> SkinPictures() {
  // A picture with transparent parts needs the type PNG or ICON, as main converts BITMAP and JPEG
  // to RGB888 before saving. ICON entries are written as PNG files.
  std::vector<SkinPicture> list = {
      {IDR_MAINFRAME, "ICON", 64, 64, [] { return AppIcon(64); }},
      {IDB_SYSCFG_BACK, "BITMAP", 360, 220, [] { return PopupBack(360, 220, Text(u"系统设置")); }},
      {IDP_CHECK_START, "PNG", 120, 36, [] { return BlueFace(120, 36, Text(u"开始检测")); }},
      {IDP_QUERY, "PNG", 72, 28, [] { return GlyphCaptionFace(72, 28, Glyph::Refresh, Text(u"查询")); }},
      {IDP_CHECK_SETTING, "PNG", 48, 22, [] { return LightFace(48, 22); }},
      {IDP_ACCOUNT_QUERY, "PNG", 72, 28, [] { return GlyphCaptionFace(72, 28, Glyph::Refresh, Text(u"查询")); }},
      {IDP_ACCOUNT_RECHARGE, "PNG", 72, 28, [] { return GlyphCaptionFace(72, 28, Glyph::Card, Text(u"充值")); }},
      {IDB_PAGE_BACK, "BITMAP", 838, 566, [] { return PageBack(838, 566); }},
      {IDP_ACCOUNT_PICTURE, "PNG", 96, 96, [] { return Avatar(96); }},
      {IDB_CITY_BACK, "BITMAP", 547, 298, [] { return PopupBack(547, 298, Text(u"选择城市")); }},
      {IDP_BIND_TERMINAL, "PNG", 120, 36, [] { return BlueFace(120, 36, Text(u"绑定终端")); }},
      {IDP_GET_TERMINAL_ID, "PNG", 120, 36, [] { return BlueFace(120, 36, Text(u"获取终端ID")); }},
      {IDB_CHECK_BACK, "BITMAP", 640, 480, [] { return PopupBack(640, 480, Text(u"系统检测")); }},
      {IDB_UPDATE_BACK, "BITMAP", 480, 300, [] { return PopupBack(480, 300, Text(u"客户端升级")); }},
      {IDP_BALANCE_QUERY, "PNG", 90, 32, [] { return BlueFace(90, 32, Text(u"查询余额")); }},
      {IDP_RECHARGE, "PNG", 90, 32, [] { return BlueFace(90, 32, Text(u"充值")); }},
      {IDB_RELOAD_BACK, "BITMAP", 400, 300, [] { return ReloadBack(400, 300, true); }},
      {IDJ_LOAD_SUCCESS, "JPEG", 28, 28, [] { return ResultBadge(28, kGreen, Glyph::Check); }},
      {IDJ_LOAD_FAILURE, "JPEG", 28, 28, [] { return ResultBadge(28, kRed, Glyph::Cross); }},
      {IDP_DIALOG_BUTTON, "PNG", 80, 28, [] { return LightFace(80, 28); }},
      {IDP_PAGE_PREVIOUS, "PNG", 64, 24, [] { return GlyphCaptionFace(64, 24, Glyph::ChevronLeft, Text(u"上一页")); }},
      {IDP_PAGE_FIRST, "PNG", 64, 24, [] { return GlyphCaptionFace(64, 24, Glyph::DoubleLeft, Text(u"首页")); }},
      {IDP_PAGE_LAST, "PNG", 64, 24, [] { return GlyphCaptionFace(64, 24, Glyph::DoubleRight, Text(u"尾页")); }},
      {IDP_PAGE_NEXT, "PNG", 64, 24, [] { return GlyphCaptionFace(64, 24, Glyph::ChevronRight, Text(u"下一页")); }},
      {IDP_PROFILE_BUTTON, "PNG", 72, 30, [] { return BlueFace(72, 30); }},
      {IDB_BUCZ_BACK, "BITMAP", 400, 300, [] { return ReloadBack(400, 300, false); }},
      {IDP_PASSWORD_BUTTON, "PNG", 72, 30, [] { return BlueFace(72, 30); }},
      {IDP_EXPORT, "PNG", 64, 24, [] { return LightFace(64, 24); }},

      {IDP_CLOSE, "PNG", 39, 20, [] { return CaptionButton(39, 20, Glyph::Close, false, true); }},
      {IDP_CLOSE_HOVER, "PNG", 39, 20, [] { return CaptionButton(39, 20, Glyph::Close, true, true); }},
      {IDP_MIN, "PNG", 28, 20, [] { return CaptionButton(28, 20, Glyph::Minimise, false, false); }},
      {IDP_MIN_HOVER, "PNG", 28, 20, [] { return CaptionButton(28, 20, Glyph::Minimise, true, false); }},
      {IDB_WAIT_BACK, "BITMAP", 340, 153, [] { return WaitBack(340, 153); }},
      // The wait dialog's buttons have no caption of their own: it is drawn in.
      {IDP_WAIT_CLOSE, "PNG", 69, 22, [] { return CaptionFace(69, 22, Text(u"关闭")); }},
      {IDP_WAIT_CONFIRM, "PNG", 69, 22, [] { return CaptionFace(69, 22, Text(u"完成付款")); }},
      {IDP_WAIT_HELP, "PNG", 102, 22, [] { return CaptionFace(102, 22, Text(u"付款遇到问题")); }},
      {IDB_MAIN_BACK, "BITMAP", 1015, 734, [] { return MainBack(1015, 734); }},
      {IDP_MAIN_MENU, "PNG", 30, 20, [] { return CaptionButton(30, 20, Glyph::Menu, false, false); }},
      {IDP_ICON_CARD, "PNG", 22, 22, [] { return SideIcon(22, kBrand, Glyph::Card); }},
      {IDP_ICON_MOBILE, "PNG", 22, 22, [] { return SideIcon(22, kGreen, Glyph::Mobile); }},
      {IDP_ICON_PHONE, "PNG", 22, 22, [] { return SideIcon(22, QColor(90, 110, 220), Glyph::Phone); }},
      {IDP_ICON_UTILITY, "PNG", 22, 22, [] { return SideIcon(22, QColor(20, 160, 200), Glyph::Drop); }},
      {IDP_ICON_LOTTERY, "PNG", 22, 22, [] { return SideIcon(22, kOrange, Glyph::Star); }},
      {IDP_ICON_ADD, "PNG", 13, 13, [] { return Icon(13, kMuted, Glyph::Plus); }},
      {IDP_ICON_MANAGE, "PNG", 13, 13, [] { return Icon(13, kMuted, Glyph::Gear); }},
      {IDP_ICON_CHAT1, "PNG", 21, 21, [] { return SideIcon(21, kBrand, Glyph::Chat); }},
      {IDP_ICON_CHAT2, "PNG", 21, 21, [] { return SideIcon(21, kBrand, Glyph::Chat); }},
      {IDP_ICON_CHAT3, "PNG", 21, 21, [] { return SideIcon(21, kBrand, Glyph::Chat); }},
      {IDB_MENU_SETTINGS, "BITMAP", 15, 15, [] { return MenuBitmap(15, Glyph::Gear); }},
      {IDB_MENU_CHECK, "BITMAP", 15, 15, [] { return MenuBitmap(15, Glyph::Check); }},
      {IDB_MENU_UPDATE, "BITMAP", 16, 16, [] { return MenuBitmap(16, Glyph::Refresh); }},
      {IDB_LOGIN_BACK, "BITMAP", 900, 500, [] { return LoginBack(900, 500); }},
      {IDB_REG_BACK, "BITMAP", 900, 500, [] { return RegBack(900, 500); }},
      {IDP_LOGIN_BUTTON, "PNG", 58, 27, [] { return LightFace(58, 27); }},
      {IDP_REG_BUTTON, "PNG", 69, 26, [] { return LightFace(69, 26); }},
      {IDP_SMALL_BUTTON, "PNG", 41, 20, [] { return LightFace(41, 20); }},
      {IDP_COMBO_ARROWS, "PNG", 63, 20, [] { return ArrowStrip(21, 20, 9); }},
      {IDP_DATE_FACE, "PNG", 19, 24, [] { return DateFace(19, 24); }},
      {IDP_DATE_ARROWS, "PNG", 45, 20, [] { return ArrowStrip(15, 20, 8); }},
      {IDB_PANEL, "BITMAP", 903, 570, [] { return PanelBack(903, 570); }},
  };
  // The id is that of the unselected picture; the selected one takes id + 1, so that number must
  // not be used by another PNG entry. Seven specs give 14 pictures.
  struct TabSpec { int id; const char16_t* title; Glyph glyph; };
  const TabSpec tabs[] = {
      {IDP_TAB_RECHARGE, u"一卡通充值", Glyph::Card}, {IDP_TAB_RECORDS, u"交易记录", Glyph::Menu},
      {IDP_TAB_POINTS, u"积分查询", Glyph::Star},     {IDP_TAB_BUCZ, u"补充值", Glyph::Refresh},
      {IDP_TAB_PAYLIFE, u"缴费记录", Glyph::Drop},   {IDP_TAB_PROMOTION, u"优惠活动", Glyph::Chat},
      {IDP_TAB_SPARE, u"我的账户", Glyph::Person},
  };
  for (const TabSpec& t : tabs) {
    for (int selected = 0; selected < 2; ++selected) {
      // The spec is captured by value because tabs is gone by the time main calls draw. Its title
      // pointer stays valid, since it points to a string literal.
      list.push_back({t.id + selected, "PNG", 167, 38, [t, selected] {
                        return Tab(167, 38, Text(t.title), t.glyph, selected != 0);
                      }});
    }
  }
  // The sub tabs follow the same pairing of id and id + 1, but their two widths differ, 114 and
  // 112, so each has its own entry.
  for (int selected = 0; selected < 2; ++selected) {
    list.push_back({IDP_SUBTAB_ACCOUNT + selected, "PNG", 114, 36,
                    [selected] { return SubTab(114, 36, Text(u"我的账户"), selected != 0); }});
    list.push_back({IDP_SUBTAB_RECHARGE + selected, "PNG", 112, 36,
                    [selected] { return SubTab(112, 36, Text(u"一卡通充值"), selected != 0); }});
  }
  return list;
}

std::vector<SkinAnimation> SkinAnimations() {
  // Main writes these bytes as they come and compares no size, so the width and height in an entry
  // must be kept equal to the arguments of Progress by hand. Both ids get the same 16 frame bar,
  // each drawn on its own call.
  return {
      {IDG_LOADING, 220, 10, [] { return Progress(220, 10, 16); }},
      {IDG_WAIT_PROGRESS, 220, 10, [] { return Progress(220, 10, 16); }},
  };
}
