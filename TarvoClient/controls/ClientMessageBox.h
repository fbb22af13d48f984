#pragma once
// The client's message boxes, captioned with the application's display name,
// their buttons labelled in Chinese ("确定", "取消", "是", "否"). Tests answer
// them through the handler. UI thread.
#include <QString>
#include <functional>

#include "controls/ControlIds.h"

class QWidget;

enum { MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNO = 0x4 };

// Shows `text`, centred on `parent` (the page or window that shows it), and
// returns the button chosen (IDOK, IDCANCEL, IDYES, IDNO).
int ClientMessageBox(QWidget* parent, const QString& text, int type = MB_OK);

// Replaces the box (tests): it receives the text, caption and type and
// returns the answer. An empty function restores the real box.
void SetMessageBoxHandler(std::function<int(const QString&, const QString&, int)> handler);
