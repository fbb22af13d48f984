#pragma once
// Control ids of the dialogs, kept as object names so that code and tests
// find a control by the id the dialogs give it.
class QWidget;

// Dialog results and answers of message boxes.
enum { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

void SetDlgCtrlID(QWidget* control, int id);
// The id given with SetDlgCtrlID, or 0.
int GetDlgCtrlID(const QWidget* control);
// The descendant of `parent` with that id, or nullptr.
QWidget* GetDlgItem(const QWidget* parent, int id);
