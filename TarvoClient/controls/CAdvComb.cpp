/*
 * Paints a combo box entirely by itself and leaves its behaviour to QComboBox. The mouse and focus
 * handlers pick an arrow state and pass the event on; the state then selects a cell of the arrow
 * picture at the next repaint.
 */
#include "controls/CAdvComb.h"

#include <QPainter>

#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

namespace {
// Size of one cell in the arrow picture, whose states lie side by side.
constexpr int kArrowWidth = 21;
constexpr int kArrowHeight = 20;
}  // namespace

CAdvComb::CAdvComb(QWidget* parent) : QComboBox(parent) {
  m_arrows = DecodeSkinImage(LoadSkinResource(skin::IDP_COMBO_ARROWS, "PNG"), "PNG");
  connect(this, &QComboBox::currentIndexChanged, this, [this] { update(); });
}

void CAdvComb::SetBackColor(const QColor& colour) {
  m_crBack = colour;
  update();
}

void CAdvComb::SetBorderColor(const QColor& colour) {
  m_crBorder = colour;
  update();
}

void CAdvComb::SetArrowState(int state) {
  m_nArrowState = state;
  update();
}

void CAdvComb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect r = rect();
  p.setBrush(m_crBack);
  p.setPen(QPen(m_crBorder, 1));
  // The half-pixel inset centres the one-pixel pen on whole pixels, so the border stays inside the
  // widget.
  p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), m_szEllipse.width() / 2.0,
                    m_szEllipse.height() / 2.0);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(r.adjusted(2, 2, -2, -2), m_crBack);
  if (!m_arrows.isNull()) {
    // right() + 1 is the width, so the arrow starts 23 pixels from the right edge. State 2 reads
    // the source from x = 42.
    p.drawImage(QPoint(r.right() + 1 - 23, r.height() / 2 - 8), m_arrows,
                QRect(m_nArrowState * kArrowWidth, 0, kArrowWidth, kArrowHeight));
  }
  p.setFont(font());
  p.setPen(isEnabled() ? QColor(0, 0, 0) : QColor(120, 120, 120));
  // The 25 pixels kept free on the right stop the text from running under the arrow.
  p.drawText(r.adjusted(2, 0, -25, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             QLatin1Char(' ') + currentText());
}

void CAdvComb::mousePressEvent(QMouseEvent* event) {
  SetArrowState(2);
  QComboBox::mousePressEvent(event);
}

void CAdvComb::mouseReleaseEvent(QMouseEvent* event) {
  SetArrowState(1);
  QComboBox::mouseReleaseEvent(event);
}

void CAdvComb::enterEvent(QEnterEvent* event) {
  // A second enter without a leave between them keeps the current state, such as pressed.
  if (!m_bTracking) {
    m_bTracking = true;
    SetArrowState(1);
  }
  QComboBox::enterEvent(event);
}

void CAdvComb::leaveEvent(QEvent* event) {
  m_bTracking = false;
  SetArrowState(0);
  QComboBox::leaveEvent(event);
}

void CAdvComb::focusOutEvent(QFocusEvent* event) {
  SetArrowState(0);
  QComboBox::focusOutEvent(event);
}
