#pragma once
// The load dialog of a supplementary recharge: shows the order until the
// user confirms with "确定补充值", then runs the suspended load worker it was
// given, shows card number, amount and balance before while an animation
// plays, and at the end the balance after and "充值成功", or the failure text
// and "充值失败". "返回" closes it; before the confirmation it closes without
// a load (the worker never starts). It cannot be closed while the load runs.
#include <QTimer>
#include <memory>

#include "CWorkerThread.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "controls/CPictureEx.h"
#include "controls/CSubDlg.h"
#include "protocol/HttpInterface.h"

class DlgBuCZing : public CSubDlg {
 public:
  enum { IDD = 275 };
  enum { IDC_BACK = 1058, IDC_PICTURE = 1015, IDC_CONFIRM = 1129 };
  enum { IDT_POLL = 2 };
  static constexpr int kPollMs = 150;

  // `hThread` is the suspended load worker; the dialog keeps it until it is
  // destroyed. `order` is the order it completes. No parent window.
  DlgBuCZing(std::shared_ptr<CWorkerThread> hThread, const tagBuCZResponse& order);
  ~DlgBuCZing() override;

  // Whether the user confirmed, so that the load ran.
  bool LoadStarted() const { return m_bStarted; }

 protected:
  bool OnInitDialog() override;
  void closeEvent(QCloseEvent* event) override;

  void OnBnClickedConfirm();
  void OnTimer(int nIDEvent);

 private:
  void SetValue(CMyStatic& label, const QString& text);

  std::shared_ptr<CWorkerThread> m_hThread;
  tagBuCZResponse m_Order;
  bool m_bStarted = false;
  CMyStatic m_lblCaptions[4];
  CMyStatic m_lblCardNo;
  CMyStatic m_lblAmount;
  CMyStatic m_lblBalanceBefore;
  CMyStatic m_lblBalanceAfter;
  CMyStatic m_lblResult;
  CPictureEx m_Picture;
  CGdipButton m_btnBack;
  CGdipButton m_btnConfirmLoad;
  // Timer 2 (object name "timer2").
  QTimer m_timerPoll;
};
