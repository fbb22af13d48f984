#include "pages/DlgBuCZ.h"

#include "controls/ControlIds.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

DlgBuCZ::DlgBuCZ(QWidget* parent) : CSubDlg(IDD, parent) {}

bool DlgBuCZ::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();
  m_btnQuery.setParent(this);
  SetDlgCtrlID(&m_btnQuery, IDC_QUERY);
  m_btnQuery.hide();
  connect(&m_btnQuery, &QAbstractButton::clicked, this, [this] { OnBnClickedQuery(); });
  return true;
}
