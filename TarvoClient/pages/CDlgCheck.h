#pragma once
// The system check: names the operating system, tries the operator's web
// site over http and https, makes sure the smart-card service runs, finds and
// examines the card terminal, and ends with a verdict and hints. The main
// window opens it from its menu (the user starts the check) and once right
// after it opens when the automatic check is on (the check starts at once).
//
// The check runs on a worker thread that never touches a widget: it posts
// every log line and every change of the status and the buttons to the UI
// thread. Closing the page stops the worker between two steps (a web request
// or a service wait under way ends early) and waits for it; nothing it
// posted is shown after the page was closed.
#include <atomic>
#include <string>
#include <thread>

#include "controls/CBaseDlg.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "protocol/HttpInterface.h"

class QPlainTextEdit;

class CDlgCheck : public CBaseDlg {
 public:
  enum { IDD = 132 };
  enum { IDC_START = 1000, IDC_LOG = 1001, IDC_SETTING = 1144 };

  // `bAutomatic`: 1 starts the check when the page opens.
  explicit CDlgCheck(bool bAutomatic);
  // Stops the worker and waits for it.
  ~CDlgCheck() override;

  bool IsAutomatic() const { return m_bAutomatic; }
  // What the page shows now (UI thread): the log text (GBK, lines ended by
  // "\r\n"), the status line, the two lines computed when the page opened.
  const CString& LogText() const { return m_strLog; }
  QString StatusText() const;
  const CString& OsLine() const { return m_strOsLine; }
  const CString& SystemTypeLine() const { return m_strSysTypeLine; }
  // True from the start of a check until its verdict was shown.
  bool IsChecking() const { return m_bChecking; }

  void done(int result) override;

 protected:
  bool OnInitDialog() override;

 private:
  void OnBnClickedStart();
  void OnBnClickedSetting();
  // Starts a check: the page is reset on the UI thread, then the worker runs.
  void StartCheck();
  // The log text into the log box, scrolled to its last line.
  void OnLogUpdate();
  // Joins the worker, which has been told to stop or has ended.
  void StopWorker();

  // The worker and what it sends to the UI thread.
  void CheckThread();
  void CheckTerminals(HttpInterface& http, bool& ready);
  void AppendLog(const std::string& line);
  void PostStatus(const std::string& text);
  void PostButtons(bool visible);
  void PostChecked();
  bool Stopping() const { return m_bStop.load(); }

  // Computed once, when the page opens.
  CString m_strOsName;
  int m_nMajor = 0;
  int m_nMinor = 0;
  CString m_strServicePack;
  CString m_strBuild;
  CString m_strOsLine;
  CString m_strSysTypeLine;
  int m_nOsFamily = -1;

  // UI thread: the log text and its box.
  CString m_strLog;
  QPlainTextEdit* m_editLog = nullptr;
  CMyStatic m_lblStatus;
  CMyStatic m_lblLeftHint;
  CMyStatic m_lblRightHint;
  CGdipButton m_btnStart;
  CGdipButton m_btnSetting;
  bool m_bAutomatic;
  bool m_bChecking = false;
  bool m_bClosed = false;

  // The worker's own results and inputs (set before it starts, read by it).
  bool m_bWebOk = true;
  bool m_bServiceOk = true;
  int m_nPosNum = 0;
  CString m_strWorkVersion;
  std::atomic<bool> m_bStop{false};
  std::thread m_hThread;
};
