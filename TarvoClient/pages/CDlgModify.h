#pragma once
// The password page (empty for now).
#include "controls/CSubDlg.h"

class CDlgModify : public CSubDlg {
 public:
  enum { IDD = 277 };
  explicit CDlgModify(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
};
