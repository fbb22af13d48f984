#include "pages/CDlgPayLife.h"

#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

CDlgPayLife::CDlgPayLife(QWidget* parent) : CSubDlg(IDD, parent) {}

bool CDlgPayLife::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();
  return true;
}
