/*
 * Queues parameterless messages as Qt events, so a sender returns before the window handles them.
 */
#include "ClientMessages.h"

#include <QCoreApplication>
#include <QWidget>

#include "CTarvoClientApp.h"

QEvent::Type ClientMessageEvent::EventType() {
  // Static, so the type is registered once and all events share one number.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void PostMessage(QWidget* window, int message) {
  if (window != nullptr) QCoreApplication::postEvent(window, new ClientMessageEvent(message));
}

void PostToMainWindow(int message) { PostMessage(GetClientApp().m_pMainWnd, message); }
