/*
 * Shows a card load from start to outcome. OnInitDialog lays out the card number, amount and
 * balance held in the application object, then resumes the suspended worker and starts the poll
 * timer. OnTimer waits for a final exit code, swaps the animation for a result picture and brings
 * up the back button. The failure text comes from the application's last error, which is why it is
 * cleared before the worker may run.
 */
#include "pages/CDlgReload.h"

#include <QCloseEvent>
#include <tuple>

#include "CTarvoClientApp.h"
#include "LoadReceipt.h"
#include "RechargeRules.h"
#include "controls/ClientMessageBox.h"
#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"
#include "protocol/HttpInterface.h"

namespace {

const QColor kValueColour(109, 107, 102);
const QColor kResultColour(63, 64, 64);
const QColor kButtonColour(40, 40, 40);

}  // namespace

CDlgReload::CDlgReload(std::shared_ptr<CWorkerThread> hThread) : CSubDlg(IDD, nullptr), m_hThread(std::move(hThread)) {
  SetDragByBackground(true);
  m_timerPoll.setObjectName(QStringLiteral("timer2"));
  // The timer is both a member and a child of the dialog. That is no double delete: members are
  // destroyed before the QObject base and detach themselves from their parent then.
  m_timerPoll.setParent(this);
  connect(&m_timerPoll, &QTimer::timeout, this, [this] { OnTimer(IDT_POLL); });
}

// Releasing the handle joins the load worker should it still run.
CDlgReload::~CDlgReload() = default;

bool CDlgReload::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_RELOAD_BACK);
  CSubDlg::OnInitDialog();

  const CTarvoClientApp& app = GetClientApp();
  struct Value {
    CMyStatic* label;
    const char* name;
    QString text;
    int y;
  };
  const Value values[] = {
      {&m_lblCardNo, "cardNo", GbkToQString(app.m_strCardNo), 136},
      {&m_lblAmount, "amount", GbkToQString(FormatYuan(app.m_dAmount)), 154},
      {&m_lblBalanceBefore, "balanceBefore", GbkToQString(FormatYuan(app.m_dBalance)), 172},
      {&m_lblBalanceAfter, "balanceAfter", QString(), 190},
  };
  // The balance after the load starts empty. OnTimer fills it on success; after a failure it stays
  // empty.
  for (const Value& value : values) {
    value.label->setObjectName(QString::fromLatin1(value.name));
    value.label->SetTextColor(kValueColour);
    CreateLabel(*value.label, value.text, this, 180, value.y, false, 14);
  }
  m_lblResult.setObjectName(QStringLiteral("result"));
  m_lblResult.SetTextColor(kResultColour);
  CreateLabel(m_lblResult, QString(), this, 180, 220, true, 15);

  for (auto [button, id, caption] : {std::tuple{&m_btnBack, int(IDC_BACK), "返回首页"},
                                     std::tuple{&m_btnPrint, int(IDC_PRINT), "打印"}}) {
    button->setParent(this);
    SetDlgCtrlID(button, id);
    button->setText(GbkToQString(caption));
    button->hide();
  }
  connect(&m_btnBack, &QAbstractButton::clicked, this, [this] { EndDialog(IDOK); });
  connect(&m_btnPrint, &QAbstractButton::clicked, this, [this] { OnBnClickedPrint(); });

  m_Picture.setParent(this);
  SetDlgCtrlID(&m_Picture, IDC_PICTURE);
  m_Picture.move(77, 221);
  m_Picture.LoadResource(skin::IDG_LOADING, "GIF");
  m_Picture.Draw();
  m_Picture.show();

  // A load that fails without a text must not show an older one.
  GetClientApp().m_strLastError.clear();
  // Clearing the error after this point could wipe a text the worker had just stored.
  if (m_hThread) m_hThread->Resume();
  m_timerPoll.start(kPollMs);
  return true;
}

void CDlgReload::SetValue(CMyStatic& label, const QString& text) {
  SetTextAutoSize(text, &label);
  label.update();
}

void CDlgReload::OnTimer(int nIDEvent) {
  if (nIDEvent != IDT_POLL) return;
  int code = CWorkerThread::STILL_ACTIVE;
  // A failed exit code query counts like a running worker: the timer goes on and the next look
  // follows 150 ms later.
  if (!m_hThread || !m_hThread->GetExitCode(code) || code == CWorkerThread::STILL_ACTIVE) return;
  // Stopped before the outcome is handled, so that no further tick can handle it again while the
  // failure message is open.
  m_timerPoll.stop();
  m_Picture.Stop();
  if (code == 0) {
    // The new balance is the library's result, not the old balance plus the amount.
    SetValue(m_lblBalanceAfter, GbkToQString(FormatYuan(HttpInterface().GetResult())));
    SetValue(m_lblResult, GbkToQString("充值成功"));
    m_Picture.move(77, 221);
    m_Picture.LoadResource(skin::IDJ_LOAD_SUCCESS, "JPEG");
    SetupImageTextButton(m_btnPrint, skin::IDP_DIALOG_BUTTON, 115, 254, 12, true, kButtonColour, kButtonColour);
    m_btnPrint.hide();
  } else {
    ClientMessageBox(this, GbkToQString(GetClientApp().m_strLastError));
    m_Picture.move(37, 243);
    SetValue(m_lblResult, GbkToQString("充值失败"));
    m_Picture.LoadResource(skin::IDJ_LOAD_FAILURE, "JPEG");
  }
  m_Picture.Draw();
  // Hidden until now, so the user cannot leave while the worker runs.
  SetupImageTextButton(m_btnBack, skin::IDP_DIALOG_BUTTON, 215, 254, 12, true, kButtonColour, kButtonColour);
  m_btnBack.show();
  update();
}

// The receipt takes the balance before the load from the application object and the one after it
// from the library's result. Either file error shows its own message and returns, so the printer
// gets the path only after a complete write.
void CDlgReload::OnBnClickedPrint() {
  const CTarvoClientApp& app = GetClientApp();
  const std::string path = app.m_strAppDir + "/" + kReceiptFileName;
  HttpInterface http;
  const std::string text = BuildReceiptText(app.m_strCardNo, app.m_dAmount, app.m_dBalance, http.GetResult());
  switch (WriteReceiptFile(path, text)) {
    case ReceiptWrite::CannotCreate:
      ClientMessageBox(this, GbkToQString("创建打印文件失败"));
      return;
    case ReceiptWrite::CannotWrite:
      ClientMessageBox(this, GbkToQString("写打印文件失败"));
      return;
    case ReceiptWrite::Written:
      break;
  }
  http.Printer(path);
}

void CDlgReload::closeEvent(QCloseEvent* event) {
  // Only the back button ends the dialog.
  event->ignore();
}
