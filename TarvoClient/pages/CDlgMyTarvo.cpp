#include "pages/CDlgMyTarvo.h"

#include "CDlgCity.h"
#include "CTarvoClientApp.h"
#include "ClientMessages.h"
#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

CDlgMyTarvo::CDlgMyTarvo(QWidget* parent) : CSubDlg(IDD, parent) {}

bool CDlgMyTarvo::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();
  m_btnCity.setParent(this);
  SetDlgCtrlID(&m_btnCity, IDC_CITY);
  m_btnCity.setCursor(Qt::PointingHandCursor);
  SetCityName(GetClientApp().m_strCityName);
  m_btnCity.show();
  connect(&m_btnCity, &QAbstractButton::clicked, this, [this] { OnBnClickedCity(); });
  return true;
}

void CDlgMyTarvo::SetCityName(const CString& cityName) {
  m_btnCity.setText(GbkToQString(cityName));
  SetupTextButton(m_btnCity, 89, 138, 16, false, QColor(0, 86, 173), QColor(74, 74, 74));
  update();
}

void CDlgMyTarvo::OnBnClickedCity() {
  const QRect rect(m_btnCity.mapToGlobal(QPoint(0, 0)), m_btnCity.size());
  CDlgCity dlg(rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height());
  if (dlg.DoModal() == IDOK) PostToMainWindow(WM_CITY_CHANGED);
}
