#pragma once
// The bind-terminal page: two picture buttons that do nothing yet. The main
// window creates it hidden.
#include "controls/CGdipButton.h"
#include "controls/CSubDlg.h"

class CDlgBindDevice : public CSubDlg {
 public:
  enum { IDD = 142 };
  enum { IDC_GET_ID = 1025, IDC_BIND = 1099 };
  explicit CDlgBindDevice(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
  void OnEraseBkgnd(QPainter& dc) override;

 private:
  CGdipButton m_btnGetId;
  CGdipButton m_btnBind;
};
