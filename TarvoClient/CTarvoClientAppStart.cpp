// The start-up and the login loop of the application object: the part that
// shows windows.
#include <QCoreApplication>
#include <QGuiApplication>
#include <stdexcept>

#include "CDlgLogin.h"
#include "CTarvoClientApp.h"
#include "CTarvoClientDlg.h"
#include "CWorkerThread.h"
#include "OperatorSite.h"
#include "controls/ClientMessageBox.h"
#include "controls/ControlIds.h"
#include "controls/FirstPaint.h"
#include "controls/GbkString.h"
#include "controls/ShellOpen.h"
#include "platform/fs/AppFolder.h"
#include "platform/lock/InstanceLock.h"

namespace {

constexpr int kRetryLimit = 6;
constexpr int kThreadAttempts = 3;
constexpr std::chrono::milliseconds kThreadRetryInterval(1000);

}  // namespace

bool CTarvoClientApp::InitInstance(const std::vector<std::string>& arguments) {
  if (StartUpChecks(arguments)) {
    StartBackground();
    RunLoginLoop();
  }
  ExitInstance();
  return false;
}

bool CTarvoClientApp::StartUpChecks(const std::vector<std::string>& arguments) {
  // Until the caption is set below, message boxes carry the program's name.
  QGuiApplication::setApplicationDisplayName(QCoreApplication::applicationName());
  try {
    m_strAppDir = platform::ApplicationFolder().string();
  } catch (const std::runtime_error&) {
    return false;
  }
  m_hMutex = std::make_unique<platform::InstanceLock>(kClientInstanceMutex);
  if (m_hMutex->AlreadyExists()) {
    ClientMessageBox(nullptr, GbkToQString("应用程序已经在运行"));
    return false;
  }
  int type = 0;
  if (!ClientTypeFromArguments(arguments, type)) {
    ClientMessageBox(nullptr, GbkToQString("客户端参数错误"));
    return false;
  }
  HttpInterface().SetType(type);
  if (GetRetryCount() >= kRetryLimit) {
    ClientMessageBox(nullptr, GbkToQString("客户端自动升级过程失败，请手动下载安装最新的客户端"));
    ShellOpen(GbkToQString(OperatorPage("Download/")));
    return false;
  }
  return true;
}

void CTarvoClientApp::StartBackground() {
  g_hPayConfirmed.Clear();
  g_hBankOpened.Clear();
  try {
    HttpInterface().ServiceRestart();
  } catch (...) {
    // A service that does not restart shows later, when the terminal is used.
  }
  // Both threads load the network libraries: on two cores that would hold
  // up the login window, so they wait until it has been painted.
  m_bBackgroundThreadsDue = true;
}

void CTarvoClientApp::StartBackgroundThreads() {
  if (!m_bBackgroundThreadsDue) return;
  m_bBackgroundThreadsDue = false;
  m_hRepairThread = BeginRunningThread([this] { RepairLauncher(); }, kThreadAttempts, kThreadRetryInterval);
  m_hNoticeThread = BeginRunningThread([this] { ReadNoticeBoard(*this); }, kThreadAttempts, kThreadRetryInterval);
}

void CTarvoClientApp::RunLoginLoop() {
  QGuiApplication::setApplicationDisplayName(GbkToQString("Tarvo客户端"));
  std::unique_ptr<CDlgLogin> login;
  std::unique_ptr<CTarvoClientDlg> main;
  for (;;) {
    login = std::make_unique<CDlgLogin>();
    if (m_bBackgroundThreadsDue) CallAfterFirstPaint(login.get(), [this] { StartBackgroundThreads(); });
    const int result = login->DoModal();
    StartBackgroundThreads();  // the dialog closed before it was painted
    if (result != IDOK) break;
    LoadCfgXml();
    if (m_hNoticeThread.joinable()) m_hNoticeThread.join();
    main = std::make_unique<CTarvoClientDlg>();
    m_pMainWnd = main.get();
    if (main->DoModal() != IDOK) break;
  }
  m_pMainWnd = nullptr;
}
