#include "controls/ClientMessageBox.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace {
std::function<int(const QString&, const QString&, int)>& Handler() {
  static std::function<int(const QString&, const QString&, int)> handler;
  return handler;
}
}  // namespace

int ClientMessageBox(QWidget* parent, const QString& text, int type) {
  const QString caption = QGuiApplication::applicationDisplayName();
  if (Handler()) return Handler()(text, caption, type);
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  if (type == MB_OKCANCEL) buttons = QMessageBox::Ok | QMessageBox::Cancel;
  if (type == MB_YESNO) buttons = QMessageBox::Yes | QMessageBox::No;
  QMessageBox box(QMessageBox::NoIcon, caption, text, buttons, parent);
  switch (box.exec()) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
  }
}

void SetMessageBoxHandler(std::function<int(const QString&, const QString&, int)> handler) {
  Handler() = std::move(handler);
}
