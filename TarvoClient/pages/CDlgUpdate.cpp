#include "pages/CDlgUpdate.h"

#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

CDlgUpdate::CDlgUpdate() : CBaseDlg(IDD, false) {}

bool CDlgUpdate::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_UPDATE_BACK);
  return CBaseDlg::OnInitDialog();
}
