#pragma once
// The profile page: the profile of the login reply, of which the phone and
// mobile numbers, the address, the postcode, the province and the city can
// be changed and saved on a worker behind the wait dialog. The name and the
// e-mail address are shown only. "返回" takes the user to the recharge pane.
#include "controls/CAdvComb.h"
#include "controls/CAdvEdit.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "controls/CNumEdit.h"
#include "controls/CSubDlg.h"
#include "protocol/HttpInterface.h"

class CDlgUserInfo : public CSubDlg {
 public:
  enum { IDD = 140 };
  enum {
    IDC_BACK = 1123,
    IDC_SAVE = 1124,
    IDC_NAME = 1111,
    IDC_TEL = 1128,
    IDC_MOBILE = 1112,
    IDC_EMAIL = 1131,
    IDC_ADDRESS = 1130,
    IDC_POSTCODE = 1132,
    IDC_PROVINCE = 1133,
    IDC_CITY = 1134,
  };

  explicit CDlgUserInfo(QWidget* parent = nullptr);

 protected:
  // Fills the page once from the application's login reply.
  bool OnInitDialog() override;
  void OnEraseBkgnd(QPainter& dc) override;

  // Refills the city list for the province shown now.
  void OnSelChangeProvince();
  void OnBnClickedSave();

 private:
  // The worker: HttpInterface::UserInfo with m_UserInfo.
  int UserInfoThread();

  CMyStatic m_lblTexts[9];
  CGdipButton m_btnBack;
  CGdipButton m_btnSave;
  CAdvEdit m_editName;
  CNumEdit m_editTel;
  CNumEdit m_editMobile;
  CAdvEdit m_editEmail;
  CAdvEdit m_editAddress;
  CAdvEdit m_editPostcode;
  CAdvComb m_cmbProvince;
  CAdvComb m_cmbCity;
  tagUserInfo m_UserInfo;
};
