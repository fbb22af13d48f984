#pragma once
// The private messages that pages and dialogs post to the main window. They
// carry no parameters and arrive through the receiver's event queue as a
// ClientMessageEvent.
#include <QEvent>

class QWidget;

enum {
  WM_USER = 0x0400,
  WM_CITY_CHANGED = WM_USER + 102,   // 1126: show the new m_strCityName
  WM_SHOW_RECHARGE = WM_USER + 104,  // 1128: back to the recharge pane
  WM_SHOW_SETTINGS = WM_USER + 106,  // 1130: open the settings dialog
};

class ClientMessageEvent : public QEvent {
 public:
  explicit ClientMessageEvent(int message) : QEvent(EventType()), m_nMessage(message) {}
  static QEvent::Type EventType();
  int Message() const { return m_nMessage; }

 private:
  int m_nMessage;
};

// Queues `message` for `window`; nothing happens without a window. UI thread.
void PostMessage(QWidget* window, int message);
// Queues `message` for the application's main window (the window the login
// loop shows now). UI thread.
void PostToMainWindow(int message);
