#pragma once
// The bill-payment records page (empty for now).
#include "controls/CSubDlg.h"

class CDlgPayLife : public CSubDlg {
 public:
  enum { IDD = 267 };
  explicit CDlgPayLife(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
};
