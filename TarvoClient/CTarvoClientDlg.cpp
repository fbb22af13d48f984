#include "CTarvoClientDlg.h"

#include "CTarvoClientApp.h"
#include "controls/ControlSetup.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

CTarvoClientDlg::CTarvoClientDlg() : CBaseDlg(IDD, true) {}

bool CTarvoClientDlg::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_MAIN_BACK);
  CBaseDlg::OnInitDialog();
  m_lblGreeting.setObjectName(QStringLiteral("greeting"));
  m_lblGreeting.SetTextColor(Qt::black);
  CreateLabel(m_lblGreeting, GbkToQString("您好：" + GetClientApp().m_LoginResponse.username), this, 182, 141, false,
              15);
  return true;
}
