/*
 * Draws a plain-text label whose panel picture and frame are painted first, so that the label's
 * own text lands on top.
 */
#include "controls/CMyStatic.h"

#include <QPainter>

#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

CMyStatic::CMyStatic(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setTextFormat(Qt::PlainText);
}

void CMyStatic::SetPanel(bool panel) {
  m_bPanel = panel;
  // A picture that loaded once is kept for later switches.
  if (panel && m_panel.isNull()) m_panel = LoadSkinBitmap(skin::IDB_PANEL);
  update();
}

void CMyStatic::SetTextColor(const QColor& colour) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, colour);
  setPalette(palette);
}

void CMyStatic::paintEvent(QPaintEvent* event) {
  if (m_bPanel) {
    QPainter p(this);
    p.drawPixmap(0, 0, m_panel);
    p.setPen(QColor(240, 240, 240));
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
    // height, hence the -1.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  QLabel::paintEvent(event);
}
