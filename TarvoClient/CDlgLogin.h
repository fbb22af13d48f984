#pragma once
// The login dialog: login name and password, the login and register buttons
// and four links to the operator's web site. Ends with IDOK after a
// successful login. Reacts to the arrival of a terminal that waits for its
// firmware.
#include <memory>
#include <string>

#include "controls/CAdvEdit.h"
#include "controls/CBaseDlg.h"
#include "controls/CGdipButton.h"

class ArrivalNotifier;

class CDlgLogin : public CBaseDlg {
 public:
  enum { IDD = 130 };
  enum {
    IDC_LOGIN_NAME = 1023,
    IDC_PASSWORD = 1024,
    IDC_LOGIN = 1018,
    IDC_REGISTER = 1019,
    IDC_ABOUT = 1048,
    IDC_CONTACT = 1049,
    IDC_ONLINE_REG = 1050,
    IDC_FIND_PWD = 1143,
  };

  CDlgLogin();
  ~CDlgLogin() override;

  // Shows the dialog modally; while the registration dialog is open the
  // login dialog is hidden, and it shows again with its inputs afterwards.
  int DoModal();

  // What the login worker sends (GBK, as typed).
  std::string m_strLoginName;
  std::string m_strPassword;

  // Device arrival, as the window system would deliver it.
  void OnDeviceArrival();

 protected:
  bool OnInitDialog() override;
  bool PreTranslateMessage(QKeyEvent* event) override;

  void OnBnClickedLogin();
  void OnBnClickedRegister();
  void OpenSitePage(const char* path);

 private:
  CAdvEdit m_editLoginName;
  CAdvEdit m_editPassword;
  CGdipButton m_btnLogin;
  CGdipButton m_btnRegister;
  CGdipButton m_btnAbout;
  CGdipButton m_btnContact;
  CGdipButton m_btnOnlineReg;
  CGdipButton m_btnFindPwd;
  std::unique_ptr<ArrivalNotifier> m_hDevNotify;
  bool m_bRegisterAsked = false;
};

// The login worker: HttpInterface::Login with the dialog's name and password
// into the application's login reply.
int LoginThread(const std::string& loginName, const std::string& password);
