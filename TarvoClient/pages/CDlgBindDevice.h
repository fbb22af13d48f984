#pragma once
// The bind-terminal page (empty for now).
#include "controls/CSubDlg.h"

class CDlgBindDevice : public CSubDlg {
 public:
  enum { IDD = 142 };
  explicit CDlgBindDevice(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
};
