/*
 * Paints the header's sections itself, in flat colours with elided text, so the platform style's
 * section look and sort arrow do not appear.
 */
#include "controls/CSkinHeaderCtrl.h"

#include <QPainter>

#include "controls/FontCache.h"

namespace {
constexpr int kHeaderHeight = 24;
constexpr int kMaxText = 256;
}  // namespace

CSkinHeaderCtrl::CSkinHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setFixedHeight(kHeaderHeight);
  setFont(GetCachedFont(13, false));
  setHighlightSections(false);
}

void CSkinHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  painter->save();
  painter->fillRect(rect, QColor(248, 248, 248));
  painter->setPen(QColor(226, 226, 226));
  // Only the right and bottom edges are drawn, so neighbouring sections share one line.
  painter->drawLine(rect.topRight(), rect.bottomRight());
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  const QString text =
      model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString().left(kMaxText) : QString();
  const QFont& font = GetCachedFont(13, false);
  painter->setFont(font);
  painter->setPen(QColor(63, 63, 63));
  // Two pixels stay free on each side: an 80-pixel section elides its text to 76.
  const QRect area = rect.adjusted(2, 0, -2, 0);
  painter->drawText(area, Qt::AlignCenter | Qt::TextSingleLine,
                    QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width()));
  painter->restore();
}
