#pragma once
// Drawing helpers of the skin generator: one look for every picture.
#include <QColor>
#include <QImage>
#include <QString>

class QPainter;

namespace skinpaint {

// The skin's colours.
inline const QColor kBrand(38, 110, 214);
inline const QColor kBrandDark(24, 63, 125);
inline const QColor kBrandLight(232, 241, 253);
inline const QColor kInk(40, 48, 62);
inline const QColor kMuted(120, 130, 145);
inline const QColor kLine(220, 226, 234);
inline const QColor kSide(244, 246, 249);
inline const QColor kGreen(46, 173, 107);
inline const QColor kRed(224, 72, 62);
inline const QColor kOrange(243, 156, 18);

QString Text(const char16_t* utf16);
QFont Font(int pixels, bool bold);
QImage Canvas(int width, int height, const QColor& fill = Qt::transparent);

// A vertical gradient over the whole picture.
void Gradient(QPainter& p, const QRect& r, const QColor& top, const QColor& bottom);
void DrawText(QPainter& p, const QRect& r, const QString& text, int pixels, bool bold, const QColor& colour,
              int flags);
// A rounded button face filling the picture, with an optional caption.
QImage Face(int width, int height, const QColor& top, const QColor& bottom, const QColor& border,
            const QString& caption = {}, const QColor& ink = Qt::white, int pixels = 13);
// A light face (dark captions are drawn over it by the button).
QImage LightFace(int width, int height);
// The top band of a popup window with its title.
void TitleBar(QPainter& p, int width, int height, const QString& title);
// A popup window background: title bar and white body.
QImage PopupBack(int width, int height, const QString& title);

// Small glyphs drawn centred in `r` with a pen of `colour`.
enum class Glyph { Close, Minimise, Menu, Chevron, ChevronLeft, ChevronRight, DoubleLeft, DoubleRight, Card,
                   Mobile, Phone, Drop, Star, Plus, Gear, Chat, Check, Cross, Refresh, Person };
void DrawGlyph(QPainter& p, const QRectF& r, Glyph glyph, const QColor& colour, qreal width = 1.6);

// An icon: a filled circle with a white glyph.
QImage RoundIcon(int size, const QColor& fill, Glyph glyph);

}  // namespace skinpaint
