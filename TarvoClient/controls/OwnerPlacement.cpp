/*
 * Works out window positions in screen coordinates. CentredOn finds the owner's rectangle, centres
 * the size on it and lets KeptInside pull the result into the free screen area. CentreOnOwner
 * applies this at once, while OpenCentredOn leaves it to an event filter that repeats it at each
 * show.
 */
#include "controls/OwnerPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// Places its dialog as the dialog is being shown, before Qt would.
class ShowPlacement : public QObject {
 public:
  ShowPlacement(QWidget* dialog, QWidget* owner) : QObject(dialog), m_pOwner(owner) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Once the owner is destroyed the guarded pointer is null and Qt's own placement applies.
    if (event->type() == QEvent::Show && m_pOwner) {
      auto* dialog = static_cast<QWidget*>(watched);
      // move() marks the dialog as placed, which keeps QDialog from centring it when it handles
      // this event.
      dialog->move(CentredOn(m_pOwner, dialog->frameGeometry().size()));
    }
    return false;
  }

 private:
  QPointer<QWidget> m_pOwner;
};

}  // namespace

QRect ScreenArea(const QWidget* widget) {
  QScreen* screen = widget != nullptr ? widget->screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

QRect KeptInside(QRect rect, const QRect& bounds) {
  if (bounds.isEmpty()) return rect;
  // The outer max comes last so that the left edge wins for a rectangle that is too wide. In
  // bounds 0 to 999, a width of 300 at left 800 moves to 700.
  rect.moveLeft(std::max(bounds.left(), std::min(rect.left(), bounds.right() + 1 - rect.width())));
  rect.moveTop(std::max(bounds.top(), std::min(rect.top(), bounds.bottom() + 1 - rect.height())));
  return rect;
}

QPoint CentredOn(const QWidget* owner, const QSize& size) {
  const QRect area = ScreenArea(owner);
  const QRect target = owner == nullptr    ? area
                       : owner->isWindow() ? owner->frameGeometry()
                                           : QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
  QRect placed(QPoint(0, 0), size);
  placed.moveCenter(target.center());
  return KeptInside(placed, area).topLeft();
}

void CentreOnOwner(QWidget* window, const QWidget* owner) {
  window->move(CentredOn(owner, window->frameGeometry().size()));
  // move() sets this attribute; clearing it lets the next opening be centred afresh.
  window->setAttribute(Qt::WA_Moved, false);
}

void OpenCentredOn(QWidget* dialog, QWidget* owner) { dialog->installEventFilter(new ShowPlacement(dialog, owner)); }
