#include "pages/CDlgBindDevice.h"

#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

CDlgBindDevice::CDlgBindDevice(QWidget* parent) : CSubDlg(IDD, parent) {}

bool CDlgBindDevice::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();
  return true;
}
