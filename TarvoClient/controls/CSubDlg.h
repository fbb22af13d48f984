#pragma once
// Base of the pages the main window shows in its content area (created as
// children with Create) and of the load dialogs (shown with DoModal as
// borderless popups): sized to its background picture, which it paints, and
// deaf to Escape and Enter.
#include "controls/SkinDialog.h"

class CSubDlg : public SkinDialog {
 public:
  explicit CSubDlg(int nIDTemplate, QWidget* parent = nullptr);

 protected:
  // Sizes the page to m_bmpBack (loaded by the derived page first).
  bool OnInitDialog() override;
};
