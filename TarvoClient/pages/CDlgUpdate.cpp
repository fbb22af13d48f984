/*
 * Drives an update check and, on request, a download, each on its own thread. The workers never
 * touch a widget: ShowState packs a status text and the button to show into a call that PostToPage
 * queues for the UI thread. Each way of closing the page marks it closed, sets the stop flag and
 * joins both threads, in that order.
 */
#include "pages/CDlgUpdate.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <filesystem>

#include "CAutoUpdater.h"
#include "CTarvoClientApp.h"
#include "CWorkerThread.h"
#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"
#include "platform/process/ProcessStart.h"

namespace {

constexpr int kThreadAttempts = 3;
constexpr std::chrono::milliseconds kThreadRetryInterval(500);
const QColor kButtonText(240, 21, 21);
const QColor kButtonPointed(154, 154, 154);
// Equals neither button id (1033 and 1108), so ShowState hides both buttons for it.
constexpr int kNoButton = 0;
// The launcher, beside the client.
constexpr const char* kLauncherFile = "Start";

void StyleButton(CGdipButton& button, QWidget* parent, int id, const char* caption) {
  button.setParent(parent);
  SetDlgCtrlID(&button, id);
  button.setText(GbkToQString(caption));
  SetupTextButton(button, 220, 160, 25, false, kButtonText, kButtonPointed);
  // One of them at a time, shown by the workers.
  button.hide();
}

}  // namespace

CDlgUpdate::CDlgUpdate() : CBaseDlg(IDD, false) {}

// Needed however the page ends: the workers use this object, and destroying a std::thread that is
// still joinable terminates the program.
CDlgUpdate::~CDlgUpdate() {
  m_bClosed = true;
  StopWorkers();
}

bool CDlgUpdate::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_UPDATE_BACK);
  CBaseDlg::OnInitDialog();
  m_lblStatus.setObjectName(QStringLiteral("status"));
  CreateLabel(m_lblStatus, GbkToQString("正在检测版本，请稍后......"), this, 30, 100, false, 25);
  StyleButton(m_btnUpgrade, this, IDC_UPGRADE, "立即升级");
  StyleButton(m_btnRestart, this, IDC_RESTART, "立即重启");
  connect(&m_btnUpgrade, &QAbstractButton::clicked, this, [this] { OnBnClickedUpgrade(); });
  connect(&m_btnRestart, &QAbstractButton::clicked, this, [this] { OnBnClickedRestart(); });
  // Started last, when the label and buttons its results will change are set up.
  m_hCheckThread = BeginRunningThread([this] { CheckThread(); }, kThreadAttempts, kThreadRetryInterval);
  return true;
}

void CDlgUpdate::PostToPage(std::function<void()> change) {
  // The page is the context: a page already gone drops the call.
  QMetaObject::invokeMethod(
      this,
      [this, change = std::move(change)] {
        // Tested when the call runs, not when it is posted. The flag is used on the UI thread
        // alone, so it need not be atomic.
        if (!m_bClosed) change();
      },
      Qt::QueuedConnection);
}

void CDlgUpdate::ShowState(const char* gbkLabel, int visibleButton) {
  PostToPage([this, text = GbkToQString(gbkLabel), visibleButton] {
    m_btnUpgrade.setVisible(visibleButton == IDC_UPGRADE);
    m_btnRestart.setVisible(visibleButton == IDC_RESTART);
    SetTextAutoSize(text, &m_lblStatus);
    update();
  });
}

void CDlgUpdate::CheckThread() {
  ShowState("正在检测版本，请稍后......", kNoButton);
  const int result = CAutoUpdater(&m_bStop).CheckUpdate();
  // CheckUpdate answers 6 for an up-to-date client and 0 for a newer version to fetch; any other
  // value is shown as a connection failure.
  if (result == 6) {
    ShowState("当前版本已经是最新，无需更新！", kNoButton);
  } else if (result == 0) {
    ShowState("发现新版本可以升级", IDC_UPGRADE);
  } else {
    ShowState("无法连接服务器，请稍后重试！", kNoButton);
  }
}

void CDlgUpdate::DownloadThread() {
  ShowState("正在升级，请稍后......", kNoButton);
  if (CAutoUpdater(&m_bStop).Download() == 0) {
    ShowState("升级完成，是否重启生效？", IDC_RESTART);
  } else {
    ShowState("升级失败，请稍后重试！", kNoButton);
  }
}

void CDlgUpdate::OnBnClickedUpgrade() {
  // Gone before the worker starts: one download at a time.
  m_btnUpgrade.hide();
  // Assigning to a std::thread that is still joinable would terminate the program, so an earlier
  // download is joined first.
  if (m_hDownloadThread.joinable()) m_hDownloadThread.join();
  m_hDownloadThread = BeginRunningThread([this] { DownloadThread(); }, kThreadAttempts, kThreadRetryInterval);
}

void CDlgUpdate::OnBnClickedRestart() {
  // By its full path, with no argument: it waits for this client to end.
  const std::filesystem::path launcher = std::filesystem::path(GetClientApp().m_strAppDir) / kLauncherFile;
  // The path is passed again as the program's own name. If the start fails, the page stays open
  // and the client keeps running.
  if (platform::StartProgram(launcher, {launcher.string()}) < 0) return;
  // Posted, not sent: the main window closes only after this handler is through. Qt owns and
  // deletes a posted event.
  if (QWidget* main = GetClientApp().m_pMainWnd) QCoreApplication::postEvent(main, new QCloseEvent);
  m_bClosed = true;
  StopWorkers();
  EndDialog(IDOK);
}

// The flag goes up before the joins, so a worker can end early instead of running to its end.
// Joining on the UI thread cannot deadlock with PostToPage, whose queued calls do not wait. A
// second call finds nothing joinable and does no harm.
void CDlgUpdate::StopWorkers() {
  m_bStop = true;
  if (m_hCheckThread.joinable()) m_hCheckThread.join();
  if (m_hDownloadThread.joinable()) m_hDownloadThread.join();
}

void CDlgUpdate::OnCancel() {
  m_bClosed = true;
  StopWorkers();
  // The base version by name: the virtual reject() leads back here and would recurse without end.
  CBaseDlg::reject();
}

void CDlgUpdate::reject() { OnCancel(); }
