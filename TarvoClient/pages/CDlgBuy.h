#pragma once
// The promotion panel (empty for now).
#include "controls/CSubDlg.h"

class CDlgBuy : public CSubDlg {
 public:
  enum { IDD = 143 };
  explicit CDlgBuy(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
};
