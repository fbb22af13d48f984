/*
 * Runs a worker behind a modal wait dialog and turns its exit code into the dialog's result.
 * DoModalWorker creates the worker, OnInitDialog resumes it, and the poll timer reads its exit
 * code until it ends. RunWorkerCall leaves a failure text in the application object, and the
 * dialog shows it. For bank payments two global events link the threads: g_hBankOpened halts
 * polling for the confirmation, and g_hPayConfirmed is set when the user answers, after which
 * polling goes on.
 */
#include "MsgDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

#include "CTarvoClientApp.h"
#include "OperatorSite.h"
#include "controls/ClientMessageBox.h"
#include "controls/ControlIds.h"
#include "controls/FontCache.h"
#include "controls/GbkString.h"
#include "controls/ShellOpen.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

namespace {

const QColor kLineColour(99, 98, 93);
const QColor kButtonColour(40, 40, 40);
constexpr int kLineX = 15;
constexpr int kLineY[3] = {70, 90, 110};
// Compared with the whole failure text in OnTimer; any difference sends the failure down the
// ordinary path with the close button.
constexpr const char* kLowFirmware = "固件版本过低";

void SetupButton(CGdipButton& button, QWidget* parent, int id, int picture, int x, int y) {
  button.setParent(parent);
  SetDlgCtrlID(&button, id);
  button.setText(QString());
  button.setFont(GetCachedFont(12, true));
  button.SetTextColors(kButtonColour, kButtonColour);
  button.LoadStdImage(picture);
  // The size comes from the loaded picture, so loading has to come first.
  button.resize(button.StdImageSize());
  button.move(x, y);
  // Buttons start hidden; the timer handlers show them when the state calls for them.
  button.hide();
}

// The window the dialog belongs to: that of the caller, else the main
// window. Not the active window: there is none once an earlier wait dialog
// has closed (the bank page's browser may have the focus by then).
QWidget* OwnerOf(QWidget* pParent) {
  if (pParent != nullptr) return pParent->window();
  if (QWidget* main = GetClientApp().m_pMainWnd) return main;
  return QApplication::activeWindow();
}

}  // namespace

MsgDialog::MsgDialog(std::shared_ptr<CWorkerThread> hThread, const CString& strMsg, QWidget* pParent)
    : SkinDialog(0, OwnerOf(pParent)), m_hThread(std::move(hThread)), m_strMsg(strMsg) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  SetDragByBackground(true);
  m_timerPoll.setObjectName(QStringLiteral("timer1"));
  m_timerRemoval.setObjectName(QStringLiteral("timer5"));
  m_timerPause.setObjectName(QStringLiteral("paymentPause"));
  // The timers are members with a Qt parent: they are destroyed before the base class and leave
  // its child list then, so the parent does not delete them again.
  for (QTimer* timer : {&m_timerPoll, &m_timerRemoval, &m_timerPause}) timer->setParent(this);
  m_timerPause.setSingleShot(true);
  connect(&m_timerPoll, &QTimer::timeout, this, [this] { OnTimer(IDT_POLL); });
  connect(&m_timerRemoval, &QTimer::timeout, this, [this] { OnTimer(IDT_REMOVAL); });
  connect(&m_timerPause, &QTimer::timeout, this, [this] { OnPaymentPauseEnded(); });
  SetOwner(pParent != nullptr ? pParent : parentWidget());
}

MsgDialog::~MsgDialog() = default;

QString MsgDialog::LineText(int line) const {
  const CMyStatic* lines[3] = {&m_Line1, &m_Line2, &m_Line3};
  // Lines count from 1; other numbers give an empty string.
  return line >= 1 && line <= 3 ? lines[line - 1]->text() : QString();
}

bool MsgDialog::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_WAIT_BACK);
  // Resized first, because the positions of the buttons and the animation are worked out from the
  // width and height read next.
  if (!m_bmpBack.isNull()) resize(m_bmpBack.size());
  const int w = width();
  const int h = height();
  // Close and confirm sit near the same corner but do not show together: polling, which leads to
  // the close button, is stopped while the confirm button is visible.
  SetupButton(m_btnClose, this, IDCANCEL, skin::IDP_WAIT_CLOSE, w - 88, h - 46);
  SetupButton(m_btnConfirm, this, IDC_CONFIRM, skin::IDP_WAIT_CONFIRM, w - 128, h - 46);
  SetupButton(m_btnHelp, this, IDC_HELP, skin::IDP_WAIT_HELP, w - 248, h - 46);
  connect(&m_btnClose, &QAbstractButton::clicked, this, [this] { EndDialog(IDCANCEL); });
  connect(&m_btnConfirm, &QAbstractButton::clicked, this, [this] { OnBnClickedConfirm(); });
  connect(&m_btnHelp, &QAbstractButton::clicked, this, [this] { OnBnClickedHelp(); });

  m_Picture.setParent(this);
  SetDlgCtrlID(&m_Picture, IDC_PICTURE);
  m_Picture.LoadResource(skin::IDG_WAIT_PROGRESS, "GIF");
  m_Picture.move((w - m_Picture.width()) / 2, 48);

  CMyStatic* lines[3] = {&m_Line1, &m_Line2, &m_Line3};
  for (int i = 0; i < 3; ++i) {
    lines[i]->setParent(this);
    lines[i]->setObjectName(QStringLiteral("line%1").arg(i + 1));
    lines[i]->setFont(GetCachedFont(12, false));
    lines[i]->SetTextColor(kLineColour);
    lines[i]->move(kLineX, kLineY[i]);
  }
  SetLine(m_Line1, GbkToQString(m_strMsg));

  m_Picture.Draw();
  // A worker that fails without a text must not show an older one.
  GetClientApp().m_strLastError.clear();
  // Resume must follow the clearing above: a worker already running could store its failure text
  // and have it wiped.
  if (m_hThread) m_hThread->Resume();
  m_timerPoll.start(kPollMs);
  return true;
}

void MsgDialog::SetLine(CMyStatic& line, const QString& text) {
  line.setText(text);
  // The lines have fixed positions and no layout, so each label must be fitted to its new text.
  line.adjustSize();
  line.update();
}

void MsgDialog::StopAnimation() {
  m_Picture.Stop();
  m_Picture.UnLoad();
}

void MsgDialog::OnTimer(int nIDEvent) {
  if (nIDEvent == IDT_REMOVAL) {
    // This timer runs only after the firmware message. Removing the terminal ends the dialog as a
    // failure, with IDCANCEL.
    if (HttpInterface().IsReaderRemove()) {
      m_timerRemoval.stop();
      EndDialog(IDCANCEL);
    }
    return;
  }
  int code = CWorkerThread::STILL_ACTIVE;
  // Without a readable exit code the tick does nothing and the next one asks again.
  if (!m_hThread || !m_hThread->GetExitCode(code)) return;
  if (code == CWorkerThread::STILL_ACTIVE) {
    // Asked only while the worker still runs. The wait blocks the UI thread, so it is kept to 20
    // ms of a 150 ms tick.
    if (g_hBankOpened.WaitFor(std::chrono::milliseconds(20))) {
      // The bank page is open: pause, then ask for the confirmation. The
      // pause is a one-shot timer so the window keeps painting.
      m_timerPoll.stop();
      StopAnimation();
      // The poll timer stays stopped through the pause and the question; OnBnClickedConfirm starts
      // it again, and only then is the worker's exit code looked at.
      m_timerPause.start(kPaymentPauseMs);
    }
    return;
  }
  // The worker has ended, so polling stops before either outcome is handled and no further tick
  // can handle it twice.
  m_timerPoll.stop();
  StopAnimation();
  if (code == 0) {
    EndDialog(IDOK);
    return;
  }
  // A body built on RunWorkerCall stores this text before it returns -1, so it is complete once
  // the exit code can be read.
  const CString& failure = GetClientApp().m_strLastError;
  if (failure == kLowFirmware) {
    SetLine(m_Line1, GbkToQString("温馨提示，您的Tarvo终端固件版本过低"));
    SetLine(m_Line2, GbkToQString("请不要退出客户端，重新插入终端"));
    SetLine(m_Line3, GbkToQString("按提示完成自动升级，大约需要1分钟"));
    // The close button stays hidden in this case; the dialog waits for the terminal to be removed
    // and checks every 150 ms.
    m_timerRemoval.start(kPollMs);
  } else {
    SetLine(m_Line1, GbkToQString(failure));
    m_btnClose.show();
  }
  update();
}

void MsgDialog::OnPaymentPauseEnded() {
  SetLine(m_Line1, GbkToQString("请确认银行完成付款！"));
  m_btnConfirm.show();
  m_btnHelp.show();
  update();
}

// Hides both buttons first so that the answer is given once, then signals the event and resumes
// polling for the worker's result. The animation was unloaded before the pause and does not come
// back.
void MsgDialog::OnBnClickedConfirm() {
  m_btnConfirm.hide();
  m_btnHelp.hide();
  g_hPayConfirmed.Set();
  SetLine(m_Line1, GbkToQString(kWaitFirstLine));
  update();
  m_timerPoll.start(kPollMs);
}

void MsgDialog::OnBnClickedHelp() {
  const std::string address = OperatorPage("help/");
  // The report may come after this dialog has closed: it goes to the owner.
  QWidget* owner = parentWidget();
  ShellOpen(GbkToQString(address), owner,
            [owner, address] { ClientMessageBox(owner, GbkToQString("无法打开网址" + address)); });
  // Asking for help counts as the confirmation too: it sets the same event and returns the dialog
  // to waiting.
  OnBnClickedConfirm();
}

bool MsgDialog::PreTranslateMessage(QKeyEvent* event) {
  // Keeps Alt+F4 from the base class when it arrives as a key; closeEvent handles it when it
  // arrives as a close request.
  if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) return true;
  return SkinDialog::PreTranslateMessage(event);
}

void MsgDialog::closeEvent(QCloseEvent* event) {
  // Only the dialog's own transitions end it; a close request of the window
  // system (Alt+F4) is refused.
  event->ignore();
}

int RunWorkerCall(const std::function<void(HttpInterface&)>& call, bool bCardAction) {
  HttpInterface http;
  try {
    call(http);
    return 0;
  } catch (const MyRunTimeError& error) {
    if (bCardAction) {
      // A failing disconnect is dropped, so the text stored below is that of the call's own error.
      try {
        http.DisConnectServer();
      } catch (const MyRunTimeError&) {
      }
    }
    GetClientApp().m_strLastError = error.what();
    return -1;
  }
}

int DoModalWorker(std::function<int()> body, const CString& firstLine, QWidget* pParent) {
  std::shared_ptr<CWorkerThread> thread = BeginWorkerThread(std::move(body));
  if (!thread) return 0;
  // The worker is still suspended here, so it cannot finish before OnInitDialog has set the dialog
  // up.
  MsgDialog dlg(thread, firstLine, pParent);
  return dlg.DoModal();
}
