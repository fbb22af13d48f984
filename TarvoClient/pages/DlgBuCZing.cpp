/*
 * Lets the user confirm a supplementary load and follows it to its outcome. The worker is handed
 * over suspended: the dialog opens with the order's data, and only OnBnClickedConfirm resumes the
 * worker, starts the poll timer and turns the same labels over to the card's data. OnTimer then
 * waits for the exit code and shows the result. Leaving by the back button before the confirmation
 * means that nothing was loaded.
 */
#include "pages/DlgBuCZing.h"

#include <QCloseEvent>
#include <tuple>

#include "CTarvoClientApp.h"
#include "RechargeRules.h"
#include "controls/ClientMessageBox.h"
#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

namespace {

const QColor kValueColour(109, 107, 102);
const QColor kResultColour(63, 64, 64);
const QColor kButtonColour(40, 40, 40);
// Shared by captions and values, so that row i of both stands on the same line.
constexpr int kRowY[4] = {136, 154, 172, 190};

}  // namespace

DlgBuCZing::DlgBuCZing(std::shared_ptr<CWorkerThread> hThread, const tagBuCZResponse& order)
    : CSubDlg(IDD, nullptr), m_hThread(std::move(hThread)), m_Order(order) {
  SetDragByBackground(true);
  m_timerPoll.setObjectName(QStringLiteral("timer2"));
  m_timerPoll.setParent(this);
  connect(&m_timerPoll, &QTimer::timeout, this, [this] { OnTimer(IDT_POLL); });
}

// Releasing the handle joins the load worker; one never resumed ends unrun.
DlgBuCZing::~DlgBuCZing() = default;

bool DlgBuCZing::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_BUCZ_BACK);
  CSubDlg::OnInitDialog();

  const char* captions[4] = {"订单号:", "卡  号：", "金  额:", "类  型："};
  for (int i = 0; i < 4; ++i) {
    m_lblCaptions[i].setObjectName(QStringLiteral("caption%1").arg(i + 1));
    m_lblCaptions[i].SetTextColor(kValueColour);
    CreateLabel(m_lblCaptions[i], GbkToQString(captions[i]), this, 100, kRowY[i], true, 14);
  }
  struct Value {
    CMyStatic* label;
    const char* name;
    QString text;
  };
  // The label names fit the second use of the rows, not this one: until the confirmation
  // m_lblCardNo holds the order number and m_lblAmount the card number.
  const Value values[4] = {
      {&m_lblCardNo, "cardNo", GbkToQString(m_Order.orderid)},
      {&m_lblAmount, "amount", GbkToQString(m_Order.cardno)},
      {&m_lblBalanceBefore, "balanceBefore", GbkToQString(m_Order.amt + "元")},
      {&m_lblBalanceAfter, "balanceAfter", GbkToQString(m_Order.orderflagname)},
  };
  for (int i = 0; i < 4; ++i) {
    values[i].label->setObjectName(QString::fromLatin1(values[i].name));
    values[i].label->SetTextColor(kValueColour);
    CreateLabel(*values[i].label, values[i].text, this, 180, kRowY[i], false, 14);
  }
  m_lblResult.setObjectName(QStringLiteral("result"));
  m_lblResult.SetTextColor(kResultColour);
  CreateLabel(m_lblResult, QString(), this, 180, 220, true, 15);

  for (auto [button, id, caption, x] : {std::tuple{&m_btnConfirmLoad, int(IDC_CONFIRM), "确定补充值", 115},
                                        std::tuple{&m_btnBack, int(IDC_BACK), "返回", 215}}) {
    button->setParent(this);
    SetDlgCtrlID(button, id);
    button->setText(GbkToQString(caption));
    SetupImageTextButton(*button, skin::IDP_DIALOG_BUTTON, x, 254, 12, true, kButtonColour, kButtonColour);
    button->setCursor(Qt::PointingHandCursor);
    button->show();
  }
  connect(&m_btnConfirmLoad, &QAbstractButton::clicked, this, [this] { OnBnClickedConfirm(); });
  // Usable before the confirmation and after the outcome; in between the button is hidden.
  connect(&m_btnBack, &QAbstractButton::clicked, this, [this] { EndDialog(IDOK); });

  m_Picture.setParent(this);
  SetDlgCtrlID(&m_Picture, IDC_PICTURE);
  m_Picture.move(77, 221);
  m_Picture.LoadResource(skin::IDG_LOADING, "GIF");
  m_Picture.Draw();
  m_Picture.show();
  return true;
}

void DlgBuCZing::SetValue(CMyStatic& label, const QString& text) {
  SetTextAutoSize(text, &label);
  label.update();
}

void DlgBuCZing::OnBnClickedConfirm() {
  // A worker can be resumed for one load only, so a second click, or a dialog without a worker,
  // does nothing.
  if (m_bStarted || !m_hThread) return;
  m_bStarted = true;
  // A load that fails without a text must not show an older one.
  CTarvoClientApp& app = GetClientApp();
  // Must come before the resume, or it could erase a text the worker had just stored.
  app.m_strLastError.clear();
  m_hThread->Resume();
  m_timerPoll.start(kPollMs);
  // With both buttons gone and closeEvent refusing, the dialog stays until OnTimer has seen the
  // worker end.
  m_btnConfirmLoad.hide();
  m_btnBack.hide();

  // The rows change their meaning here: the one at y 136 goes from the order number to the card
  // number, and the one at y 190 from the order type to the balance after the load, empty until
  // that is known.
  SetValue(m_lblCardNo, GbkToQString(app.m_strCardNo));
  SetValue(m_lblAmount, GbkToQString(FormatYuan(app.m_dAmount)));
  SetValue(m_lblBalanceBefore, GbkToQString(FormatYuan(app.m_dBalance)));
  SetValue(m_lblBalanceAfter, QString());
  SetValue(m_lblResult, QString());
  const char* captions[4] = {"充值卡号为：", "交易金额为：", "交易前金额：", "交易后金额："};
  for (int i = 0; i < 4; ++i) SetValue(m_lblCaptions[i], GbkToQString(captions[i]));
  update();
}

void DlgBuCZing::OnTimer(int nIDEvent) {
  if (nIDEvent != IDT_POLL) return;
  int code = CWorkerThread::STILL_ACTIVE;
  // Without a final exit code nothing changes, and the timer looks again after kPollMs.
  if (!m_hThread || !m_hThread->GetExitCode(code) || code == CWorkerThread::STILL_ACTIVE) return;
  // Comes first so that a tick arriving while the failure message is open cannot handle the
  // outcome again.
  m_timerPoll.stop();
  m_Picture.Stop();
  if (code == 0) {
    // Taken from the library's result, not computed from the balance and amount shown. On failure
    // the row stays empty.
    SetValue(m_lblBalanceAfter, GbkToQString(FormatYuan(HttpInterface().GetResult())));
    SetValue(m_lblResult, GbkToQString("充值成功"));
    m_Picture.move(77, 221);
    m_Picture.LoadResource(skin::IDJ_LOAD_SUCCESS, "JPEG");
  } else {
    ClientMessageBox(this, GbkToQString(GetClientApp().m_strLastError));
    // The failure picture has its own place; the success picture takes that of the animation.
    m_Picture.move(37, 243);
    SetValue(m_lblResult, GbkToQString("充值失败"));
    m_Picture.LoadResource(skin::IDJ_LOAD_FAILURE, "JPEG");
  }
  m_Picture.Draw();
  // Only the way out returns. The confirm button stays hidden, as this worker has already run.
  m_btnBack.show();
  update();
}

void DlgBuCZing::closeEvent(QCloseEvent* event) {
  // Only the back button ends the dialog.
  event->ignore();
}
