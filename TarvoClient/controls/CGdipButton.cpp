/*
 * Draws a button from one or two pictures. Handlers and setters change flags, CurrentFace turns
 * the flags into a face, and paintEvent draws that face from images rendered in advance by
 * BuildCaches. Loading a picture or resizing the button makes those images stale, and they are
 * rebuilt at the next paint. The caption goes on top, shortened to fit, and tooltips are timed
 * here instead of by Qt.
 */
#include "controls/CGdipButton.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include "controls/ColorMatrix.h"

namespace {

// Counted from the moment the pointer enters, not from Qt's tooltip event.
constexpr int kToolTipDelayMs = 2000;

// Shortens `text` to `width`, cutting at a blank where there is one and
// ending in "...".
QString ElideAtWord(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  const QString dots = QStringLiteral("...");
  QString head = text;
  while (!head.isEmpty()) {
    const int blank = head.lastIndexOf(QLatin1Char(' '));
    // "Save the file" is tried as "Save the..." and then "Save...". Without a blank past the first
    // position one character goes at a time, so the loop always ends.
    head = blank > 0 ? head.left(blank) : head.left(head.size() - 1);
    if (metrics.horizontalAdvance(head + dots) <= width) return head + dots;
  }
  // Returned even where the dots themselves are wider than `width`.
  return dots;
}

// The canvas has the button's size, not the picture's: a larger picture is cut off and a smaller
// one leaves a transparent margin.
QImage Render(const QSize& size, const QImage& picture, const QPoint& at) {
  QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter p(&canvas);
  p.drawImage(at, picture);
  return canvas;
}

}  // namespace

CGdipButton::CGdipButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
}

bool CGdipButton::LoadStdImage(int id) {
  // Cleared even if the load fails, since the old picture is gone by then.
  m_bHaveBitmaps = false;
  const bool loaded = m_pStdImage.Load(id);
  update();
  return loaded;
}

bool CGdipButton::LoadAltImage(int id) {
  m_bHaveBitmaps = false;
  m_bHaveAltImage = m_pAltImage.Load(id);
  update();
  return m_bHaveAltImage;
}

void CGdipButton::SetAltOnHover(bool on) {
  m_bAltOnHover = on;
  update();
}

void CGdipButton::SetSelected(bool selected) {
  m_bSelected = selected;
  update();
}

void CGdipButton::SetTextColors(const QColor& normal, const QColor& pointed) {
  m_crTextNormal = normal;
  m_crTextPointed = pointed;
  update();
}

void CGdipButton::SetCenterText(bool centre) {
  m_bCenterText = centre;
  update();
}

void CGdipButton::SetToolTipText(const QString& text, bool activate) {
  m_strToolTip = text;
  m_bToolTipActive = activate;
  setToolTip(activate ? text : QString());
}

// The order sets the priority: disabled beats pressed, and pressed beats pointed.
CGdipButton::Face CGdipButton::CurrentFace() const {
  if (m_pStdImage.IsNull()) return Face::None;
  if (m_bIsDisabled) return Face::Disabled;
  // m_bAltOnHover brings in the second picture for pointed and pressed; at rest it takes
  // m_bSelected, as the last line shows.
  const bool alt = m_bHaveAltImage && (m_bSelected || m_bAltOnHover);
  if (isDown()) return alt ? Face::AltPressed : Face::Pressed;
  if (m_bIsHovering) return alt ? Face::AltPointed : Face::Pointed;
  return m_bSelected && m_bHaveAltImage ? Face::AltNormal : Face::Normal;
}

QSize CGdipButton::sizeHint() const {
  // Without a picture the button asks for the size of its caption.
  if (!m_pStdImage.IsNull()) return m_pStdImage.Image().size();
  return fontMetrics().size(Qt::TextSingleLine, text());
}

void CGdipButton::BuildCaches() {
  const QSize size = this->size();
  const QImage& standard = m_pStdImage.Image();
  m_dcStd = Render(size, standard, {0, 0});
  // The pressed look is the same picture moved one pixel right and down.
  m_dcStdP = Render(size, standard, {1, 1});
  m_dcStdH = Render(size, ApplyColorMatrix(standard, PointedMatrix()), {0, 0});
  m_dcGS = Render(size, ApplyColorMatrix(standard, GreyMatrix()), {0, 0});
  // Without a second picture its images may be out of date, but CurrentFace then returns no Alt
  // face.
  if (m_bHaveAltImage) {
    const QImage& alt = m_pAltImage.Image();
    m_dcAlt = Render(size, alt, {0, 0});
    m_dcAltP = Render(size, alt, {1, 1});
    m_dcAltH = Render(size, ApplyColorMatrix(alt, PointedMatrix()), {0, 0});
  }
  // Remembered so that paintEvent notices a resize.
  m_cacheSize = size;
  m_bHaveBitmaps = true;
}

const QImage* CGdipButton::CachedImage(Face face) const {
  switch (face) {
    case Face::Normal: return &m_dcStd;
    case Face::Pressed: return &m_dcStdP;
    case Face::Pointed: return &m_dcStdH;
    case Face::Disabled: return &m_dcGS;
    case Face::AltNormal: return &m_dcAlt;
    case Face::AltPressed: return &m_dcAltP;
    case Face::AltPointed: return &m_dcAltH;
    case Face::None: break;
  }
  // Reached for Face::None, which paintEvent rules out before it dereferences the result.
  return nullptr;
}

void CGdipButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Face face = CurrentFace();
  if (face != Face::None) {
    if (!m_bHaveBitmaps || m_cacheSize != size()) BuildCaches();
    p.drawImage(0, 0, *CachedImage(face));
  }
  const QString caption = text();
  // A button with pictures alone ends here.
  if (caption.isEmpty()) return;
  p.setFont(font());
  p.setPen(m_bIsTracking ? m_crTextPointed : m_crTextNormal);
  const QRect area = rect();
  // Measured with the painter's font, the one the caption is drawn in.
  const QString shown = ElideAtWord(caption, p.fontMetrics(), area.width());
  p.drawText(area, Qt::TextSingleLine | Qt::AlignVCenter | (m_bCenterText ? Qt::AlignHCenter : Qt::AlignLeft),
             shown);
}

void CGdipButton::enterEvent(QEnterEvent* event) {
  m_bIsTracking = true;
  m_bIsHovering = true;
  // Starting point for the tooltip delay in event().
  m_hoverSince.start();
  update();
  QAbstractButton::enterEvent(event);
}

void CGdipButton::leaveEvent(QEvent* event) {
  m_bIsTracking = false;
  m_bIsHovering = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void CGdipButton::mousePressEvent(QMouseEvent* event) {
  // Flipped on the press, before the base class acts, so a clicked handler already sees the new
  // selection.
  if (m_bIsToggle && event->button() == Qt::LeftButton) m_bSelected = !m_bSelected;
  QAbstractButton::mousePressEvent(event);
}

void CGdipButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // isEnabled() is also false when a parent is disabled, and Qt sends this event for that case
    // too.
    m_bIsDisabled = !isEnabled();
    update();
  }
  QAbstractButton::changeEvent(event);
}

bool CGdipButton::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QAbstractButton::event(event);
  // Returning true consumes the event, so QWidget does not show the text set by setToolTip at
  // once.
  if (!m_bToolTipActive || m_strToolTip.isEmpty()) return true;
  const QPoint at = static_cast<QHelpEvent*>(event)->globalPos();
  // The timer is invalid before the first enter, which counts as no rest at all.
  const qint64 rested = m_hoverSince.isValid() ? m_hoverSince.elapsed() : 0;
  if (rested >= kToolTipDelayMs) {
    QToolTip::showText(at, m_strToolTip, this);
  } else {
    // Waits out the remainder: a request 700 ms after the enter leaves 1300 ms.
    QTimer::singleShot(static_cast<int>(kToolTipDelayMs - rested), this, [this, at] {
      // The pointer may have left or the tip may have been switched off during the wait, so both
      // are checked again.
      if (m_bIsHovering && m_bToolTipActive) QToolTip::showText(at, m_strToolTip, this);
    });
  }
  return true;
}
