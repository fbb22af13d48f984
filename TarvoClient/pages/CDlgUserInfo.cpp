#include "pages/CDlgUserInfo.h"

#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

CDlgUserInfo::CDlgUserInfo(QWidget* parent) : CSubDlg(IDD, parent) {}

bool CDlgUserInfo::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();
  return true;
}
