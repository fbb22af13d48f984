#pragma once
// The main window that the login loop shows after each successful login, as
// far as the loop needs it: a window of its size with its background, close
// and minimise buttons and the greeting of the logged-in user. Its panes,
// tabs and timers come later.
#include "controls/CBaseDlg.h"
#include "controls/CMyStatic.h"

class CTarvoClientDlg : public CBaseDlg {
 public:
  enum { IDD = 129 };
  CTarvoClientDlg();

 protected:
  bool OnInitDialog() override;

 private:
  CMyStatic m_lblGreeting;
};
