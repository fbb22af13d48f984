#pragma once
// The update page, opened by the main window's command 32772: checks the
// update server, fetches both compressed files on request, and restarts
// into the launcher, which puts them in place. The check and the download
// run on workers; they change the page only through its event queue, and a
// page that is closing stops them and waits for them first.
#include <atomic>
#include <functional>
#include <thread>

#include "controls/CBaseDlg.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"

class CDlgUpdate : public CBaseDlg {
 public:
  enum { IDD = 138 };
  enum { IDC_UPGRADE = 1033, IDC_RESTART = 1108 };

  CDlgUpdate();
  // Stops a worker still running and waits for it.
  ~CDlgUpdate() override;

  // The status label (object name "status").
  const CMyStatic* Status() const { return &m_lblStatus; }

  void OnBnClickedUpgrade();
  void OnBnClickedRestart();

 protected:
  bool OnInitDialog() override;
  // The close button: OnCancel.
  void reject() override;
  void OnCancel();

 private:
  // Worker bodies (worker threads).
  void CheckThread();
  void DownloadThread();
  // Runs `change` on the UI thread, unless the page has closed by then.
  void PostToPage(std::function<void()> change);
  void ShowState(const char* gbkLabel, int visibleButton);
  void StopWorkers();

  CMyStatic m_lblStatus;
  CGdipButton m_btnUpgrade;
  CGdipButton m_btnRestart;
  std::thread m_hCheckThread;
  std::thread m_hDownloadThread;
  std::atomic<bool> m_bStop{false};
  bool m_bClosed = false;
};
