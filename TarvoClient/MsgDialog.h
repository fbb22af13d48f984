#pragma once
// The wait dialog: starts a suspended worker, shows an animation and a line
// of text, polls the worker and then closes by itself (IDOK) or shows the
// worker's failure text with a close button (IDCANCEL). It also carries the
// bank-payment confirmation and the request to re-plug a terminal whose
// firmware is too old. The dialog cannot be closed from the keyboard.
#include <QTimer>
#include <memory>

#include "CWorkerThread.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "controls/CPictureEx.h"
#include "controls/SkinDialog.h"
#include "protocol/HttpInterface.h"

// The first line of the wait dialog unless the caller gives its own.
inline constexpr const char* kWaitFirstLine = "处理中，请稍后......";

class MsgDialog : public SkinDialog {
 public:
  enum { IDC_CONFIRM = 1122, IDC_HELP = 1142, IDC_PICTURE = 1015 };
  enum { IDT_POLL = 1, IDT_REMOVAL = 5 };
  static constexpr int kPollMs = 150;
  static constexpr int kPaymentPauseMs = 5000;

  // `hThread` is the suspended worker; `strMsg` the first line (GBK). The
  // dialog resumes the worker and owns it until it is destroyed. It belongs
  // to the window of `pParent`, else the main window, else the active window,
  // and opens centred on `pParent` (the page or window that shows it), else
  // on that window.
  MsgDialog(std::shared_ptr<CWorkerThread> hThread, const CString& strMsg, QWidget* pParent = nullptr);
  ~MsgDialog() override;

  // What the lines show now (tests and screenshots).
  QString LineText(int line) const;

 protected:
  bool OnInitDialog() override;
  bool PreTranslateMessage(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

  void OnTimer(int nIDEvent);
  void OnBnClickedConfirm();
  void OnBnClickedHelp();

 private:
  void OnPaymentPauseEnded();
  void StopAnimation();
  void SetLine(CMyStatic& line, const QString& text);

  std::shared_ptr<CWorkerThread> m_hThread;
  CString m_strMsg;
  CMyStatic m_Line1;
  CMyStatic m_Line2;
  CMyStatic m_Line3;
  CGdipButton m_btnClose;
  CGdipButton m_btnConfirm;
  CGdipButton m_btnHelp;
  CPictureEx m_Picture;
  // Timers 1 and 5, and the one-shot pause before the payment confirmation
  // (object names "timer1", "timer5", "paymentPause").
  QTimer m_timerPoll;
  QTimer m_timerRemoval;
  QTimer m_timerPause;
};

// The worker convention's body around one library call (or a fixed
// sequence): a fresh HttpInterface, the call, exit code 0. A MyRunTimeError
// (PhoneRunTimeError included) becomes the failure text in m_strLastError and
// exit code -1; for a card action DisConnectServer runs first. Worker thread.
int RunWorkerCall(const std::function<void(HttpInterface&)>& call, bool bCardAction = false);

// Creates `body` as a suspended worker (3 tries, 500 ms apart) and shows the
// wait dialog with it, owned as MsgDialog says: IDOK when the worker
// succeeded, IDCANCEL when it failed, 0 when no thread could be created (the
// action is dropped). UI thread.
int DoModalWorker(std::function<int()> body, const CString& firstLine = kWaitFirstLine, QWidget* pParent = nullptr);
