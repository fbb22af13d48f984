/*
 * Keeps each control's id as the decimal text of its object name, so renaming a control also loses
 * its id.
 */
#include "controls/ControlIds.h"

#include <QString>
#include <QWidget>

void SetDlgCtrlID(QWidget* control, int id) { control->setObjectName(QString::number(id)); }

int GetDlgCtrlID(const QWidget* control) {
  bool ok = false;
  const int id = control->objectName().toInt(&ok);
  return ok ? id : 0;
}

QWidget* GetDlgItem(const QWidget* parent, int id) {
  return parent->findChild<QWidget*>(QString::number(id));
}
