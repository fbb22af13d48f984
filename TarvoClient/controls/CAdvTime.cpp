/*
 * Lets QDateTimeEdit paint the date and then covers its button with the skin's face and arrow.
 * Mouse and focus handlers set the arrow state and forward the event, so editing and the calendar
 * popup remain Qt's.
 */
#include "controls/CAdvTime.h"

#include <QPainter>
#include <QTimer>

#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

namespace {
constexpr int kArrowWidth = 15;
constexpr int kArrowHeight = 20;
}  // namespace

CAdvTime::CAdvTime(QWidget* parent) : QDateTimeEdit(parent) {
  setFrame(false);
  setCalendarPopup(true);
  m_face = DecodeSkinImage(LoadSkinResource(skin::IDP_DATE_FACE, "PNG"), "PNG");
  m_arrows = DecodeSkinImage(LoadSkinResource(skin::IDP_DATE_ARROWS, "PNG"), "PNG");
  // Puts the default colour into the palette as well, which the member initialiser cannot do.
  SetBackColor(m_crBack);
}

void CAdvTime::SetBackColor(const QColor& colour) {
  m_crBack = colour;
  QPalette palette = this->palette();
  // The base class paints with the palette while paintEvent fills with m_crBack, so both must hold
  // one colour.
  palette.setColor(QPalette::Base, colour);
  palette.setColor(QPalette::Button, colour);
  setPalette(palette);
  update();
}

void CAdvTime::SetArrowState(int state) {
  m_nArrowState = state;
  update();
}

void CAdvTime::paintEvent(QPaintEvent* event) {
  const QRect r = rect();
  {
    // Closed before the base class paints on the same widget.
    QPainter p(this);
    // Both corners belong to the rectangle: it runs from (3, 3) to the last column, three rows
    // above the last one.
    p.fillRect(QRect(QPoint(3, 3), QPoint(r.right(), r.bottom() - 3)), m_crBack);
  }
  QDateTimeEdit::paintEvent(event);
  QPainter p(this);
  // Drawn after the base class, or Qt's own button would cover it. The face starts 19 pixels from
  // the right edge, the arrow 17.
  if (!m_face.isNull()) p.drawImage(QPoint(r.right() + 1 - 19, 0), m_face);
  if (!m_arrows.isNull()) {
    p.drawImage(QPoint(r.right() + 1 - 17, r.height() / 2 - 10), m_arrows,
                QRect(m_nArrowState * kArrowWidth, 0, kArrowWidth, kArrowHeight));
  }
}

void CAdvTime::mousePressEvent(QMouseEvent* event) {
  SetArrowState(2);
  QDateTimeEdit::mousePressEvent(event);
  // The button comes back up at once, as when the release follows the press.
  QTimer::singleShot(0, this, [this] { SetArrowState(0); });
}

void CAdvTime::mouseReleaseEvent(QMouseEvent* event) {
  SetArrowState(0);
  QDateTimeEdit::mouseReleaseEvent(event);
}

void CAdvTime::enterEvent(QEnterEvent* event) {
  // A repeated enter does not overwrite the state until a leave clears the flag.
  if (!m_bTracking) {
    m_bTracking = true;
    SetArrowState(1);
  }
  QDateTimeEdit::enterEvent(event);
}

void CAdvTime::leaveEvent(QEvent* event) {
  m_bTracking = false;
  SetArrowState(0);
  QDateTimeEdit::leaveEvent(event);
}

void CAdvTime::focusOutEvent(QFocusEvent* event) {
  SetArrowState(0);
  QDateTimeEdit::focusOutEvent(event);
}
