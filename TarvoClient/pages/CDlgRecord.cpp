#include "pages/CDlgRecord.h"

#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

CDlgRecord::CDlgRecord(QWidget* parent) : CSubDlg(IDD, parent) {}

bool CDlgRecord::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();
  return true;
}
