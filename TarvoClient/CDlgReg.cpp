#include "CDlgReg.h"

#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

CDlgReg::CDlgReg() : CBaseDlg(IDD, true) {}

bool CDlgReg::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_REG_BACK);
  return CBaseDlg::OnInitDialog();
}
