#pragma once
// The card record query page (empty for now).
#include "controls/CSubDlg.h"

class CDlgRecord : public CSubDlg {
 public:
  enum { IDD = 133 };
  explicit CDlgRecord(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
};
