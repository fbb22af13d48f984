#pragma once
// The load progress dialog: runs the load worker of a recharge, shows card
// number, amount and balance before while an animation plays, then the
// balance after and "充值成功", or the failure text and "充值失败", with a
// back button that closes it. It cannot be closed while the load runs. Its
// receipt handler writes "print.txt" and hands it to the library's printer.
#include <QTimer>
#include <memory>

#include "CWorkerThread.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "controls/CPictureEx.h"
#include "controls/CSubDlg.h"

class CDlgReload : public CSubDlg {
 public:
  enum { IDD = 231 };
  enum { IDC_BACK = 1058, IDC_PICTURE = 1015, IDC_PRINT = 1129 };
  enum { IDT_POLL = 2 };
  static constexpr int kPollMs = 150;

  // `hThread` is the suspended load worker; the dialog resumes it and keeps
  // it until the dialog is destroyed. No parent window.
  explicit CDlgReload(std::shared_ptr<CWorkerThread> hThread);
  ~CDlgReload() override;

 protected:
  bool OnInitDialog() override;
  void closeEvent(QCloseEvent* event) override;

  void OnTimer(int nIDEvent);
  // Writes the receipt file and prints it.
  void OnBnClickedPrint();

 private:
  void SetValue(CMyStatic& label, const QString& text);

  std::shared_ptr<CWorkerThread> m_hThread;
  CMyStatic m_lblCardNo;
  CMyStatic m_lblAmount;
  CMyStatic m_lblBalanceBefore;
  CMyStatic m_lblBalanceAfter;
  CMyStatic m_lblResult;
  CPictureEx m_Picture;
  CGdipButton m_btnBack;
  CGdipButton m_btnPrint;
  // Timer 2 (object name "timer2").
  QTimer m_timerPoll;
};
