/*
 * Shows the automatic check setting as a check box and writes each click through the application
 * object to the configuration file.
 */
#include "CDlgSyscfg.h"

#include "CTarvoClientApp.h"
#include "controls/ControlIds.h"
#include "controls/FontCache.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

CDlgSyscfg::CDlgSyscfg() : CBaseDlg(IDD, false) {}

bool CDlgSyscfg::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_SYSCFG_BACK);
  CBaseDlg::OnInitDialog();
  m_chkAuto.setParent(this);
  SetDlgCtrlID(&m_chkAuto, IDC_AUTO_CHECK);
  m_chkAuto.setText(GbkToQString("自动检测系统"));
  m_chkAuto.setFont(GetCachedFont(15, false));
  m_chkAuto.adjustSize();
  m_chkAuto.move(60, 90);
  // Setting the box from code does not emit clicked, so opening the page does not save the file;
  // only the user's own clicks do.
  m_chkAuto.setChecked(GetClientApp().m_nAutoSys != 0);
  m_chkAuto.show();
  connect(&m_chkAuto, &QAbstractButton::clicked, this, [this] { OnBnClickedAutoCheck(); });
  return true;
}

void CDlgSyscfg::OnBnClickedAutoCheck() {
  CTarvoClientApp& app = GetClientApp();
  app.m_nAutoSys = m_chkAuto.isChecked() ? 1 : 0;
  app.SaveCfgXml();
}
