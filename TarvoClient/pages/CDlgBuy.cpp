#include "pages/CDlgBuy.h"

#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

CDlgBuy::CDlgBuy(QWidget* parent) : CSubDlg(IDD, parent) {}

bool CDlgBuy::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();
  return true;
}
