#pragma once
// The profile page (empty for now).
#include "controls/CSubDlg.h"

class CDlgUserInfo : public CSubDlg {
 public:
  enum { IDD = 140 };
  explicit CDlgUserInfo(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
};
