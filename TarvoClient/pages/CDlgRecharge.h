#pragma once
// The recharge page: the amount, the four steps of a recharge (read the card,
// prepare the load, pay at the bank page, load the card behind the load
// dialog), the balance query, the city button and the notices, five at a
// time. Each step runs on a worker behind a modal dialog, so one recharge
// runs at a time; workers and page meet only through the members below and
// the application object, written before a worker ends and read after.
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "CWorkerThread.h"
#include "CardSessionRelease.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "controls/CNumEdit.h"
#include "controls/CSubDlg.h"
#include "protocol/HttpInterface.h"

class CDlgRecharge : public CSubDlg {
 public:
  enum { IDD = 139 };
  enum {
    IDC_QUERY = 1004,
    IDC_RECHARGE = 1013,
    IDC_AMOUNT = 1037,
    IDC_NOTICE_FIRST = 1052,
    IDC_NOTICE_LAST = 1056,
    IDC_CITY = 1091,
  };
  enum { IDT_NOTICE_REFRESH = 102, IDT_NOTICE_ROTATE = 103 };
  static constexpr int kNoticeCount = 5;
  static constexpr int kNoticeRotateMs = 5000;
  static constexpr int kNoticeRefreshMs = 30000;

  explicit CDlgRecharge(QWidget* parent = nullptr);
  // Waits for the notice refresh and the terminal release still under way.
  ~CDlgRecharge() override;

  // Shows `cityName` (GBK) on the city button, sized to the text.
  void SetCityName(const CString& cityName);

  // The two value labels (object names "balance" and "cardNo").
  const CMyStatic* Balance() const { return &m_lblBalance; }
  const CMyStatic* CardNo() const { return &m_lblCardNo; }
  int NoticePage() const { return m_nNoticePage; }

  void OnTimer(int nIDEvent);

 protected:
  bool OnInitDialog() override;
  void OnEraseBkgnd(QPainter& dc) override;

 private:
  void OnBnClickedRecharge();
  void OnBnClickedQuery();
  // The city chooser below the city button; on a choice the main window is
  // told (message 1126).
  void OnBnClickedCity();
  void OnNoticeClicked(int id);
  void ShowNotices();
  void StartNoticeRefresh();

  // Workers (worker threads; exit code 0 success, -1 failure).
  int ReadCardThread();
  int PrepareLoadThread();
  int PayThread();
  int LoadThread();
  // Opens the bank page from the payment worker, on the UI thread; shows
  // "无法打开网址" when it cannot be opened.
  void OpenBankPage(const CString& url);

  // Runs one step behind the wait dialog: IDOK, IDCANCEL, or 0 when no
  // worker could be created. `keep` receives the worker.
  int RunStep(int (CDlgRecharge::*worker)(), std::shared_ptr<CWorkerThread>* keep = nullptr);
  // A recharge that stops after its card was read gives the terminal and the
  // front-end connection back, silently, on a thread of its own.
  void ReleaseCardSession();
  void JoinRelease();
  void ClearAmount();
  void ShowBalance(const QString& balance, const QString& cardNo);

  CString m_strAmount = "10";
  std::string m_strAction;
  std::shared_ptr<CWorkerThread> m_hPayThread;
  bool m_bPositiveBalance = false;
  int m_nNoticePage = 0;
  // The city of the recharge under way, as the workers compare it.
  CString m_strWorkCity;

  CGdipButton m_btnRecharge;
  CGdipButton m_btnQuery;
  CGdipButton m_btnCity;
  CNumEdit m_editAmount;
  CGdipButton m_btnNotice[kNoticeCount];
  CMyStatic m_lblTexts[11];
  CMyStatic m_lblBalance;
  CMyStatic m_lblCardNo;
  CMyStatic m_lblNoticeHead;

  // Timers 102 and 103 (object names "timer102", "timer103").
  QTimer m_timerNoticeRefresh;
  QTimer m_timerNoticeRotate;
  std::thread m_noticeThread;
  std::atomic<bool> m_bNoticeRunning{false};
  CardSessionRelease m_release;
};
