#pragma once
// The registration dialog: e-mail, user name, password twice, mobile number,
// address, postcode and city; the terminal id read from the connected
// terminal; an SMS code requested for the mobile number, with a 60-second
// wait before the next request. The inputs are checked in a fixed order and
// the registration is sent on a worker behind the wait dialog; success ends
// the dialog with IDOK. Reacts to the arrival of a terminal that waits for
// its firmware, as the login dialog and the main window do.
#include <QTimer>
#include <memory>
#include <string>

#include "AccountRules.h"
#include "controls/CAdvComb.h"
#include "controls/CAdvEdit.h"
#include "controls/CBaseDlg.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "protocol/HttpInterface.h"

class ArrivalNotifier;

class CDlgReg : public CBaseDlg {
 public:
  enum { IDD = 134 };
  enum {
    IDC_REGISTER = 1020,
    IDC_BACK = 1021,
    IDC_GET_POSID = 1025,
    IDC_GET_SMS = 1117,
    IDC_EMAIL = 1027,
    IDC_USERNAME = 1111,
    IDC_PASSWORD = 1024,
    IDC_PASSWORD2 = 1041,
    IDC_POSID = 1109,
    IDC_MOBILE = 1112,
    IDC_SMS_CODE = 1114,
    IDC_ADDRESS = 1115,
    IDC_POSTCODE = 1116,
    IDC_CITY = 1118,
  };
  enum { IDT_COUNTDOWN = 8 };
  static constexpr int kCountdownMs = 1000;

  CDlgReg();
  ~CDlgReg() override;

  // Timer 8 (a QTimer named "timer8"); public so that a test can drive the
  // countdown second by second.
  void OnTimer(int nIDEvent);
  // Device arrival, as the window system would deliver it.
  void OnDeviceArrival();
  // Whether device arrivals still reach the dialog.
  bool IsWatchingDevices() const { return m_hDevNotify != nullptr; }

  // The countdown and the serial-number labels (object names "countdown"
  // and "serial").
  const CMyStatic& CountdownLabel() const { return m_lblCountdown; }
  const CMyStatic& SerialLabel() const { return m_lblSerial; }

 protected:
  bool OnInitDialog() override;

  void OnBnClickedRegister();
  void OnBnClickedBack();
  void OnBnClickedGetPosId();
  void OnBnClickedGetSms();

 private:
  // Workers (worker threads; exit code 0 success, -1 failure). Each writes
  // its results into the members only once its call succeeded.
  int GetPosIdThread();
  int GetSmsThread();
  int RegisterThread();

  // The texts of the edits (GBK).
  RegisterForm TakeValues() const;
  void SetupEdit(CAdvEdit& edit, int id, int x, int y, int width);

  CString m_strDyPwd;
  CString m_strPwdSeq;
  // The mobile number the code in m_strDyPwd was sent to.
  CString m_strSmsMobile;
  // The number the SMS worker asks a code for.
  CString m_strSmsAsked;
  CString m_strPosId;
  int m_nCountdown = 0;
  tagRegisterInfo m_RegisterInfo;

  CAdvEdit m_editEmail;
  CAdvEdit m_editUserName;
  CAdvEdit m_editPassword;
  CAdvEdit m_editPassword2;
  CAdvEdit m_editPosId;
  CAdvEdit m_editMobile;
  CAdvEdit m_editSmsCode;
  CAdvEdit m_editAddress;
  CAdvEdit m_editPostcode;
  CAdvComb m_cmbCity;
  CGdipButton m_btnRegister;
  CGdipButton m_btnBack;
  CGdipButton m_btnGetPosId;
  CGdipButton m_btnGetSms;
  CMyStatic m_lblFields[10];
  CMyStatic m_lblCountdown;
  CMyStatic m_lblSerial;
  QTimer m_timerCountdown;
  std::unique_ptr<ArrivalNotifier> m_hDevNotify;
};
