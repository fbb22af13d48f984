#pragma once
// Base of the client's top-level windows: borderless, sized to its
// background picture, with its own close button (id 2, ends with IDCANCEL)
// and optionally a minimise button (id 1014), the application's icon and
// title, dragged by any point that is not a control, and deaf to Escape and
// Enter.
#include <QIcon>

#include "controls/CGdipButton.h"
#include "controls/SkinDialog.h"

class CBaseDlg : public SkinDialog {
 public:
  enum { IDC_MIN = 1014 };

  // The parent is always none.
  CBaseDlg(int nIDTemplate, bool bMinBox);

 protected:
  // Sizes the window to m_bmpBack (loaded by the derived class first), sets
  // icon and title, and creates the close and minimise buttons.
  bool OnInitDialog() override;
  void OnBnClickedMin();

  QIcon m_hIcon;
  int m_bMinBox;
  int m_bCloseBox;
  CGdipButton m_btnClose;
  CGdipButton m_btnMin;
};
