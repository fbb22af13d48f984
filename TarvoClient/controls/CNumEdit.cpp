#include "controls/CNumEdit.h"

#include <QKeyEvent>

#include "controls/NumEditRules.h"

CNumEdit::CNumEdit(QWidget* parent) : CAdvEdit(parent) {
  // Typed characters are the only way in: no input method, paste or drop.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setContextMenuPolicy(Qt::NoContextMenu);
  setDragEnabled(false);
  setAcceptDrops(false);
}

void CNumEdit::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    event->accept();
    return;
  }
  const QString typed = event->text();
  // Keys that type nothing (arrows, Delete, Home...) keep their editing role.
  const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
  if (printable || typed == QStringLiteral("\b")) {
    for (QChar ch : typed) {
      if (!NumEditAccepts(text(), ch, m_chExtra)) {
        event->accept();
        return;
      }
    }
  }
  CAdvEdit::keyPressEvent(event);
}
