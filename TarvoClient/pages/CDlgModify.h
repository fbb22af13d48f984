#pragma once
// The password page: old password, new password and its confirmation,
// checked and sent on a worker behind the wait dialog; the three boxes are
// emptied after a change the server accepted and keep their contents
// otherwise. "返回" takes the user to the recharge pane.
#include "controls/CAdvEdit.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "controls/CSubDlg.h"
#include "protocol/HttpInterface.h"

class CDlgModify : public CSubDlg {
 public:
  enum { IDD = 277 };
  enum { IDC_SUBMIT = 1019, IDC_BACK = 1123, IDC_OLD_PASSWORD = 1136, IDC_NEW_PASSWORD = 1137, IDC_CONFIRM = 1138 };
  static constexpr int kMaxPasswordBytes = 20;

  explicit CDlgModify(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
  void OnEraseBkgnd(QPainter& dc) override;

  void OnBnClickedSubmit();

 private:
  // The worker: HttpInterface::ModifyPwd with the old and the new password.
  int ModifyPwdThread();

  CGdipButton m_btnSubmit;
  CGdipButton m_btnBack;
  CString m_strNewPassword;
  CString m_strConfirmation;
  CString m_strOldPassword;
  CMyStatic m_lblTexts[3];
  CAdvEdit m_editPasswords[3];
};
