#include "pages/CDlgCheck.h"

#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

CDlgCheck::CDlgCheck(bool bAutomatic) : CBaseDlg(IDD, false), m_bAutomatic(bAutomatic) {}

bool CDlgCheck::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_CHECK_BACK);
  return CBaseDlg::OnInitDialog();
}
