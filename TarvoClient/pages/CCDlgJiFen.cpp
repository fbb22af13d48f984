#include "pages/CCDlgJiFen.h"

#include "controls/ControlIds.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

CCDlgJiFen::CCDlgJiFen(QWidget* parent) : CSubDlg(IDD, parent) {}

bool CCDlgJiFen::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();
  m_btnQuery.setParent(this);
  SetDlgCtrlID(&m_btnQuery, IDC_QUERY);
  m_btnQuery.hide();
  connect(&m_btnQuery, &QAbstractButton::clicked, this, [this] { OnBnClickedQuery(); });
  return true;
}
