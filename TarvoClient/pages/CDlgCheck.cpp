/*
 * Runs a check on a worker thread and shows its progress in a dialog. StartCheck resets the page,
 * joins an earlier worker and starts a new one, which reports by queueing small functions to the
 * dialog's thread; they run there in the order they were queued. Closing raises one flag that
 * mutes the queued log, status and button updates and another that tells the worker to stop, and
 * then joins it.
 */
#include "pages/CDlgCheck.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <chrono>

#include "CTarvoClientApp.h"
#include "CWorkerThread.h"
#include "ClientMessages.h"
#include "OsVersion.h"
#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/FontCache.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

namespace {

const QColor kButtonText(40, 40, 40);
const QColor kLogText(39, 134, 230);
constexpr const char* kChecking = "检测中，请稍候......";

}  // namespace

CDlgCheck::CDlgCheck(bool bAutomatic) : CBaseDlg(IDD, false), m_bAutomatic(bAutomatic) {}

// Covers a dialog destroyed without done(). The worker uses members of this object, so it has to
// be joined while they still exist; destroying a joinable std::thread would also end the program.
CDlgCheck::~CDlgCheck() {
  m_bClosed = true;
  m_bStop = true;
  StopWorker();
}

bool CDlgCheck::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_CHECK_BACK);
  CBaseDlg::OnInitDialog();

  m_btnStart.setParent(this);
  SetDlgCtrlID(&m_btnStart, IDC_START);
  SetupImageButton(m_btnStart, skin::IDP_CHECK_START, 40, 100, 12, false, kButtonText, kButtonText);
  m_btnStart.setCursor(Qt::PointingHandCursor);
  m_btnStart.show();
  connect(&m_btnStart, &QAbstractButton::clicked, this, [this] { OnBnClickedStart(); });

  m_editLog = new QPlainTextEdit(this);
  SetDlgCtrlID(m_editLog, IDC_LOG);
  m_editLog->setReadOnly(true);
  m_editLog->setFrameShape(QFrame::Box);
  m_editLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_editLog->setFont(GetCachedFont(12, false));
  QPalette palette = m_editLog->palette();
  palette.setColor(QPalette::Text, kLogText);
  m_editLog->setPalette(palette);
  // Leaves a margin of 6 at the left, right and bottom: in a 600 x 400 page the box is 588 x 194
  // and ends at y 394.
  m_editLog->setGeometry(6, 200, width() - 12, height() - 206);
  m_editLog->show();

  const OsVersion version = ReadOsVersion();
  m_strOsName = version.name;
  m_nMajor = version.major;
  m_nMinor = version.minor;
  m_strServicePack = version.servicePack;
  m_strBuild = version.build;
  m_nOsFamily = version.family;
  m_strOsLine = ::OsLine(version);
  m_strSysTypeLine = ::ReadSystemTypeLine();

  m_lblStatus.setObjectName(QStringLiteral("status"));
  CreateLabel(m_lblStatus, QString(), this, 37, 136, false, 17);
  CreateLabel(m_lblLeftHint, GbkToQString("可在"), this, 437, 166, false, 12);
  CreateLabel(m_lblRightHint, GbkToQString("中禁用自动检测"), this, 533, 166, false, 12);

  m_btnSetting.setParent(this);
  SetDlgCtrlID(&m_btnSetting, IDC_SETTING);
  m_btnSetting.setText(GbkToQString("设置"));
  SetupImageTextButton(m_btnSetting, skin::IDP_CHECK_SETTING, 470, 158, 13, true, kButtonText, kButtonText);
  m_btnSetting.setCursor(Qt::PointingHandCursor);
  m_btnSetting.show();
  connect(&m_btnSetting, &QAbstractButton::clicked, this, [this] { OnBnClickedSetting(); });

  // Comes last because StartCheck uses the label, the log box and both buttons, and the worker
  // reads the system lines computed above.
  if (m_bAutomatic) StartCheck();
  return true;
}

QString CDlgCheck::StatusText() const { return m_lblStatus.text(); }

void CDlgCheck::done(int result) {
  // The worker stops between two steps; nothing it posted is shown any more.
  m_bClosed = true;
  // Has to be raised before the join, or the UI thread would wait here for the whole rest of the
  // check.
  m_bStop = true;
  StopWorker();
  CBaseDlg::done(result);
}

void CDlgCheck::StopWorker() {
  // Does nothing when no worker was started or it was joined before, so done() followed by the
  // destructor is fine.
  if (m_hThread.joinable()) m_hThread.join();
}

void CDlgCheck::OnBnClickedStart() { StartCheck(); }

void CDlgCheck::OnBnClickedSetting() {
  PostToMainWindow(WM_SHOW_SETTINGS);
  EndDialog(IDOK);
}

void CDlgCheck::StartCheck() {
  // The buttons go before the worker starts, so one check runs at a time.
  m_btnStart.hide();
  m_btnSetting.hide();
  // A worker that ended by itself is still joinable, and assigning a new thread over it would end
  // the program. The stop flag is lowered only after the join, so that a worker told to stop
  // cannot miss it.
  StopWorker();
  m_bStop = false;
  m_bWebOk = true;
  m_bServiceOk = true;
  m_nPosNum = 0;
  m_strWorkVersion = GetClientApp().m_strVersion;
  SetTextAutoSize(GbkToQString(kChecking), &m_lblStatus);
  m_strLog.clear();
  OnLogUpdate();
  update();
  // Set before the worker starts. PostChecked clears it through the event queue, which cannot run
  // until this method has returned.
  m_bChecking = true;
  m_hThread = BeginRunningThread([this] { CheckThread(); }, 3, std::chrono::milliseconds(1000));
  if (m_hThread.joinable()) return;
  // No thread could be made: the page is as before and may be tried again.
  m_bChecking = false;
  SetTextAutoSize(QString(), &m_lblStatus);
  m_btnStart.show();
  m_btnSetting.show();
}

void CDlgCheck::OnLogUpdate() {
  QString text = GbkToQString(m_strLog);
  // The log keeps its "\r\n" line ends; the box gets "\n" alone.
  text.remove(QLatin1Char('\r'));
  m_editLog->setPlainText(text);
  // Replacing the whole text puts the view back at the top, so the scrolling has to follow it.
  m_editLog->verticalScrollBar()->setValue(m_editLog->verticalScrollBar()->maximum());
}

void CDlgCheck::AppendLog(const std::string& line) {
  // The line is captured by copy, as the caller's string may be gone when the function runs. With
  // the dialog as context, Qt drops the call if the dialog is destroyed first. m_bClosed is tested
  // inside, on the UI thread that also sets it, and so needs no lock.
  QMetaObject::invokeMethod(
      this,
      [this, line] {
        if (m_bClosed) return;
        m_strLog += line;
        OnLogUpdate();
      },
      Qt::QueuedConnection);
}

void CDlgCheck::PostStatus(const std::string& text) {
  QMetaObject::invokeMethod(
      this,
      [this, text] {
        if (m_bClosed) return;
        SetTextAutoSize(GbkToQString(text), &m_lblStatus);
        update();
      },
      Qt::QueuedConnection);
}

void CDlgCheck::PostButtons(bool visible) {
  QMetaObject::invokeMethod(
      this,
      [this, visible] {
        if (m_bClosed) return;
        m_btnStart.setVisible(visible);
        m_btnSetting.setVisible(visible);
      },
      Qt::QueuedConnection);
}

void CDlgCheck::PostChecked() {
  // Touches no widget, so unlike the other posts it needs no test for a closed page.
  QMetaObject::invokeMethod(this, [this] { m_bChecking = false; }, Qt::QueuedConnection);
}
