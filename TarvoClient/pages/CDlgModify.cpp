#include "pages/CDlgModify.h"

#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

CDlgModify::CDlgModify(QWidget* parent) : CSubDlg(IDD, parent) {}

bool CDlgModify::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();
  return true;
}
