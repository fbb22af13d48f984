#include "controls/OwnerPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

QRect ScreenArea(const QWidget* widget) {
  QScreen* screen = widget != nullptr ? widget->screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

QRect KeptInside(QRect rect, const QRect& bounds) {
  if (bounds.isEmpty()) return rect;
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
  window->setAttribute(Qt::WA_Moved, false);
}
