#pragma once
// The settings page: one check box that switches the automatic system check
// on or off; every change is saved to "cfg.xml" at once and takes effect the
// next time the main window opens.
#include <QCheckBox>

#include "controls/CBaseDlg.h"

class CDlgSyscfg : public CBaseDlg {
 public:
  enum { IDD = 137, IDC_AUTO_CHECK = 1145 };
  CDlgSyscfg();

 protected:
  bool OnInitDialog() override;
  void OnBnClickedAutoCheck();

 private:
  QCheckBox m_chkAuto;
};
