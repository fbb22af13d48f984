/*
 * Draws the rounded box itself and lets QLineEdit paint text and cursor over it. The placeholder
 * is stored as the edit's real text, so focus changes swap it in and out, and readers of the text
 * need IsEmpty to tell it from input. The text colour is worked out again on each text change.
 */
#include "controls/CAdvEdit.h"

#include <QEnterEvent>
#include <QPainter>

#include "controls/PlaceholderRules.h"

namespace {
const QColor kPlaceholderGrey(150, 150, 150);
}

CAdvEdit::CAdvEdit(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  setTextMargins(4, 0, 4, 0);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  QPalette palette = this->palette();
  // A transparent base lets the box painted in paintEvent show through beneath the text.
  palette.setColor(QPalette::Base, Qt::transparent);
  setPalette(palette);
  connect(this, &QLineEdit::textChanged, this, [this] { UpdateTextColor(); });
  UpdateTextColor();
}

void CAdvEdit::SetPlaceholder(const QString& text) {
  const QString previous = m_strPlaceholder;
  // Stored before setText, because the textChanged handler compares the text with the new
  // placeholder.
  m_strPlaceholder = text;
  // Also replaces an old placeholder still on show, while typed text is kept.
  if (!hasFocus() && (this->text().isEmpty() || this->text() == previous)) setText(text);
  // Needed when setText did not run or changed nothing, since no textChanged arrives then.
  UpdateTextColor();
}

bool CAdvEdit::IsEmpty() const { return IsEmptyOrPlaceholder(text(), m_strPlaceholder); }

void CAdvEdit::SetBorderColor(const QColor& normal, const QColor& pointed) {
  m_crBorder = normal;
  m_crPointedBorder = pointed;
  update();
}

void CAdvEdit::SetBackColor(const QColor& colour) {
  m_crBack = colour;
  update();
}

void CAdvEdit::SetPointedBackColor(const QColor& colour) {
  m_crPointedBack = colour;
  update();
}

void CAdvEdit::SetPointedBorderWidth(int width) {
  m_nPointedBorderWidth = width;
  update();
}

void CAdvEdit::SetFlags(int flags) {
  m_nFlags = flags;
  update();
}

void CAdvEdit::SetTextColor(const QColor& colour) {
  m_crText = colour;
  UpdateTextColor();
}

QColor CAdvEdit::CurrentTextColor() const {
  // Decided by comparison alone: typed text equal to the placeholder turns grey too.
  return !m_strPlaceholder.isEmpty() && text() == m_strPlaceholder ? kPlaceholderGrey : m_crText;
}

void CAdvEdit::UpdateTextColor() {
  const QColor colour = CurrentTextColor();
  // Skips the palette change, and the repaint it causes, while the colour stays the same.
  if (palette().color(QPalette::Text) == colour) return;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Text, colour);
  setPalette(palette);
}

void CAdvEdit::paintEvent(QPaintEvent* event) {
  {
    // This painter must end with its block before QLineEdit opens its own on the same widget.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool pointedBack = m_bPointed && (m_nFlags & kPointedBack);
    const int width = m_bPointed && (m_nFlags & kPointedBorderWidth) ? m_nPointedBorderWidth : 1;
    // The pen is centred on the outline, so a border 3 wide needs an inset of 1.5 to stay inside.
    const qreal inset = width / 2.0;
    p.setBrush(pointedBack ? m_crPointedBack : m_crBack);
    p.setPen(QPen(m_bPointed ? m_crPointedBorder : m_crBorder, width));
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_szEllipse.width() / 2.0,
                      m_szEllipse.height() / 2.0);
  }
  QLineEdit::paintEvent(event);
}

void CAdvEdit::focusInEvent(QFocusEvent* event) {
  const QString shown = TextOnFocusIn(text(), m_strPlaceholder);
  if (shown != text()) setText(shown);
  QLineEdit::focusInEvent(event);
}

void CAdvEdit::focusOutEvent(QFocusEvent* event) {
  // The base class handles the focus loss first, with the user's own text still in place.
  QLineEdit::focusOutEvent(event);
  const QString shown = TextOnFocusOut(text(), m_strPlaceholder);
  if (shown != text()) setText(shown);
}

void CAdvEdit::enterEvent(QEnterEvent* event) {
  m_bPointed = true;
  update();
  QLineEdit::enterEvent(event);
}

void CAdvEdit::leaveEvent(QEvent* event) {
  m_bPointed = false;
  update();
  QLineEdit::leaveEvent(event);
}
