/*
 * Gives a QDialog one-time set-up, numeric results, its own background and dragging. DoModal,
 * Create and showing each reach OnInitDialog through EnsureInitialised, which runs it once.
 * accept() and reject() go through EndDialog, which stores the result before done() ends exec(),
 * so that DoModal can return it. Key presses inside the dialog meet PreTranslateMessage before the
 * control that has the focus.
 */
#include "controls/SkinDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>

#include "controls/ControlIds.h"
#include "controls/KeyFilter.h"
#include "controls/OwnerPlacement.h"

SkinDialog::SkinDialog(int nIDTemplate, QWidget* parent) : QDialog(parent), m_nIDTemplate(nIDTemplate) {
  // The filter sits on the application so that keys for any control of the
  // dialog pass it before the control sees them.
  qApp->installEventFilter(this);
}

SkinDialog::~SkinDialog() {
  // qApp is null when the dialog outlives the application object.
  if (qApp) qApp->removeEventFilter(this);
}

void SkinDialog::EnsureInitialised() {
  if (m_bInitialised) return;
  // Set before the call, so that showing the dialog from OnInitDialog does not run it again.
  m_bInitialised = true;
  OnInitDialog();
}

int SkinDialog::DoModal() {
  m_nResult = 0;
  EnsureInitialised();
  const int code = exec();
  // EndDialog(IDNO) makes exec() return Rejected, yet 7 is returned here. A stored 0 counts as no
  // result and falls back to the code.
  if (m_nResult != 0) return m_nResult;
  return code == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool SkinDialog::Create(int nIDTemplate, QWidget* parent) {
  m_nIDTemplate = nIDTemplate;
  // Qt::Widget drops the dialog's window flag and embeds it as a page in the parent; it is not
  // shown here.
  if (parent) setParent(parent, Qt::Widget);
  EnsureInitialised();
  return true;
}

void SkinDialog::EndDialog(int nResult) {
  m_nResult = nResult;
  done(nResult == IDOK ? QDialog::Accepted : QDialog::Rejected);
}

void SkinDialog::accept() { EndDialog(IDOK); }

void SkinDialog::reject() { EndDialog(IDCANCEL); }

bool SkinDialog::PreTranslateMessage(QKeyEvent* event) { return IsSwallowedKey(event->key()); }

void SkinDialog::OnEraseBkgnd(QPainter& dc) {
  if (!m_bmpBack.isNull()) dc.drawPixmap(0, 0, m_bmpBack);
}

void SkinDialog::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  OnEraseBkgnd(dc);
}

void SkinDialog::showEvent(QShowEvent* event) {
  EnsureInitialised();
  // Qt's own placement forgets whether the window was placed explicitly.
  const bool placed = testAttribute(Qt::WA_Moved);
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for instance on restoring a minimised
  // window, and must not move it.
  if (isWindow() && !placed && !event->spontaneous()) {
    CentreOnOwner(this, m_pOwner ? m_pOwner.data() : parentWidget());
  }
}

void SkinDialog::mousePressEvent(QMouseEvent* event) {
  if (m_bDragByBackground && event->button() == Qt::LeftButton && isWindow()) {
    m_bDragging = true;
    // Keeps the grabbed point under the cursor: a press at (130, 90) on a frame at (100, 80)
    // stores (30, 10), and a move to (200, 150) puts the frame at (170, 140).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
    return;
  }
  QDialog::mousePressEvent(event);
}

void SkinDialog::mouseMoveEvent(QMouseEvent* event) {
  // The held button is checked too, so a missed release does not leave the window following the
  // cursor.
  if (m_bDragging && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - m_dragOffset);
    event->accept();
    return;
  }
  QDialog::mouseMoveEvent(event);
}

void SkinDialog::mouseReleaseEvent(QMouseEvent* event) {
  m_bDragging = false;
  QDialog::mouseReleaseEvent(event);
}

bool SkinDialog::eventFilter(QObject* watched, QEvent* event) {
  // Key presses also pass through the native window object, which is not a widget and is left
  // alone.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    // Returning true consumes the key. isAncestorOf() stops at window boundaries, so a separate
    // window opened from this dialog keeps its keys.
    if (widget == this || isAncestorOf(widget)) return PreTranslateMessage(static_cast<QKeyEvent*>(event));
  }
  return QDialog::eventFilter(watched, event);
}
