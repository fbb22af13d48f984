#pragma once
// The registration dialog, as far as the login dialog needs it: a window of
// its size with its background and close button. Its form comes later.
#include "controls/CBaseDlg.h"

class CDlgReg : public CBaseDlg {
 public:
  enum { IDD = 134 };
  CDlgReg();

 protected:
  bool OnInitDialog() override;
};
