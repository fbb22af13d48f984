/*
 * Shows a modal box and maps the pressed button to the client's own result codes. An installed
 * handler is asked first and then no box is created, so its return value goes to the caller
 * unchanged. The handler lives in one function-local static, which the setter replaces and each
 * call looks up.
 */
#include "controls/ClientMessageBox.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QShowEvent>
#include <utility>

#include "controls/GbkString.h"
#include "controls/OwnerPlacement.h"

namespace {

// A message box that opens centred on the page or window that shows it (Qt
// centres a box on the parent's window).
class OwnedMessageBox : public QMessageBox {
 public:
  OwnedMessageBox(const QString& caption, const QString& text, StandardButtons buttons, QWidget* owner)
      : QMessageBox(NoIcon, caption, text, buttons, owner), m_pOwner(owner) {}

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    // Runs after the base handler, so this position replaces Qt's. Spontaneous events, such as a
    // restore from minimised, are left alone and the box stays where the user put it.
    if (!event->spontaneous() && m_pOwner) CentreOnOwner(this, m_pOwner);
  }

 private:
  // Turns null if the owner is destroyed, which the check in showEvent relies on.
  QPointer<QWidget> m_pOwner;
};
std::function<int(const QString&, const QString&, int)>& Handler() {
  static std::function<int(const QString&, const QString&, int)> handler;
  return handler;
}
}  // namespace

int ClientMessageBox(QWidget* parent, const QString& text, int type) {
  const QString caption = QGuiApplication::applicationDisplayName();
  if (Handler()) return Handler()(text, caption, type);
  // Types other than the two below keep the single OK button.
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  if (type == MB_OKCANCEL) buttons = QMessageBox::Ok | QMessageBox::Cancel;
  if (type == MB_YESNO) buttons = QMessageBox::Yes | QMessageBox::No;
  OwnedMessageBox box(caption, text, buttons, parent);
  // The buttons read as on the Chinese systems the client was made for.
  const std::pair<QMessageBox::StandardButton, const char*> labels[] = {
      {QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"}, {QMessageBox::Yes, "是(&Y)"}, {QMessageBox::No, "否(&N)"}};
  for (const auto& [button, label] : labels) {
    // button() returns null for a button this box doesn't have.
    if (QAbstractButton* shown = box.button(button)) shown->setText(GbkToQString(label));
  }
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
