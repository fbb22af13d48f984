#pragma once
// Skinned edit that takes digits, backspace and one occurrence of its extra
// character (the pages use "-": an area code, a "-" and a number).
#include "controls/CAdvEdit.h"

class CNumEdit : public CAdvEdit {
 public:
  explicit CNumEdit(QWidget* parent = nullptr);
  void SetExtraChar(QChar extra) { m_chExtra = extra; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QChar m_chExtra;
};
