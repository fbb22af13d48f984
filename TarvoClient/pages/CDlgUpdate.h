#pragma once
// The update page, opened by the main window's command 32772. For now a
// closable window of its size.
#include "controls/CBaseDlg.h"

class CDlgUpdate : public CBaseDlg {
 public:
  enum { IDD = 138 };
  CDlgUpdate();

 protected:
  bool OnInitDialog() override;
};
