#pragma once
// The application object of the desktop client: the state that every dialog
// shares, the start-up checks, the two start-up threads and the loop between
// the login dialog and the main window.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Start/shared/InstanceNames.h"
#include "platform/sync/Event.h"
#include "protocol/HttpInterface.h"

class QWidget;
namespace platform {
class InstanceLock;
}

// The bank-payment handshake between the wait dialog and the bank-payment
// worker; both auto-reset.
extern platform::Event g_hPayConfirmed;
extern platform::Event g_hBankOpened;

class CTarvoClientApp {
 public:
  // Becomes the application object that GetClientApp returns, until it is
  // destroyed. One at a time.
  CTarvoClientApp();
  ~CTarvoClientApp();
  CTarvoClientApp(const CTarvoClientApp&) = delete;
  CTarvoClientApp& operator=(const CTarvoClientApp&) = delete;

  // The whole start-up and the login loop; `arguments` are the command
  // line's arguments after the program name. Returns false: the program ends.
  bool InitInstance(const std::vector<std::string>& arguments);

  // InitInstance's parts, in order. StartUpChecks: application folder, single
  // instance, arguments, SetType, retry counter; false ends the program.
  bool StartUpChecks(const std::vector<std::string>& arguments);
  // The events and the smart-card service restart; the two threads start
  // once the first login dialog has been painted (or has closed unpainted).
  void StartBackground();
  // Login dialog and main window, pass after pass, until one is closed.
  void RunLoginLoop();
  // Joins the start-up threads and releases the single-instance lock.
  void ExitInstance();

  int GetRetryCount() const;
  bool IsLauncherDamaged() const;
  // Downloads a fresh launcher when IsLauncherDamaged holds (worker thread).
  void RepairLauncher() const;
  // Reads "cfg.xml" (see ClientFiles.h), writes it back and switches the
  // library to the saved city. UI thread.
  void LoadCfgXml();
  void SaveCfgXml() const;

  // Worker convention: the failure text of the last worker (written by the
  // worker before it ends, read by the wait dialog after it ended).
  CString m_strLastError;
  // Notice title -> link; every access holds m_csNotice.
  std::map<CString, CString> m_mapNewNotice;
  std::map<CString, CString> m_mapAllNotice;
  std::mutex m_csNotice;
  tagLoginResponse m_LoginResponse;
  int m_nAutoSys = 0;
  CString m_strCityName;
  CString m_strVersion;
  CString m_strCardNo;
  double m_dAmount = 0;
  double m_dBalance = 0;
  tagLoginResponse m_PwdRecord;
  CString m_strAppDir;
  // The window shown now by the login loop, to which pages post requests.
  QWidget* m_pMainWnd = nullptr;

 private:
  std::unique_ptr<platform::InstanceLock> m_hMutex;
  // Starts the launcher repair and the notice board threads when
  // StartBackground asked for them and they have not started yet.
  void StartBackgroundThreads();

  bool m_bBackgroundThreadsDue = false;
  std::thread m_hRepairThread;
  std::thread m_hNoticeThread;
};

// The application object; there must be one.
CTarvoClientApp& GetClientApp();

// Fills both notice maps from the notice board; a failure leaves them as they
// were. The network call runs without the lock; the maps are swapped in under
// it. `keyword` goes to the notice board's query. Any thread.
void ReadNoticeBoard(CTarvoClientApp& app, const CString& keyword = CString());

// The link of a notice title, or the operator's general notice page.
CString GetNoticeUrl(const CString& title);

// The type argument of the command line: 0 without arguments, the one
// argument as atoi reads it, nothing when there is more than one.
bool ClientTypeFromArguments(const std::vector<std::string>& arguments, int& type);
