/*
 * Takes a recharge from the typed amount to the loaded card, and also runs the balance query and
 * the notice timers. Each step is a member function run on a worker while a modal dialog holds the
 * page; the click handler goes on according to the dialog's result. The action, the work city and
 * the amount are set before the first worker starts, and the later steps use the same values. Both
 * card operations first wait for a terminal release that is still running.
 */
#include "pages/CDlgRecharge.h"

#include <QPainter>
#include <tuple>
#include <type_traits>
#include <utility>

#include "CDlgCity.h"
#include "CTarvoClientApp.h"
#include "ClientMessages.h"
#include "MsgDialog.h"
#include "RechargeRules.h"
#include "controls/ClientMessageBox.h"
#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"
#include "pages/CDlgReload.h"

namespace {

const QColor kTextColour(74, 74, 74);
const QColor kHintColour(255, 133, 0);
const QColor kGreyBalance(204, 204, 204);
const QColor kButtonColour(40, 40, 40);
const QColor kRed(204, 7, 4);
// This text and the next are compared with the messages returned by the rule functions, to decide
// whether the amount box gets the focus. They must match the wording there exactly, or the
// comparison fails silently.
constexpr const char* kEmptyAmount = "请输入充值金额！";
constexpr const char* kLowBalance = "卡内余额不足";

struct LabelRow {
  const char* text;
  int x, y;
  int height;
  bool bold;
};

// The page's fixed texts; the value labels and the notice head are placed
// with them in this order.
const LabelRow kLabels[] = {
    {"城市：", 34, 35, 16, false},
    {"元", 239, 126, 15, true},
    {"充值金额：", 304, 40, 15, true},
    {"元", 506, 40, 15, true},
    {"一卡通余额：", 34, 126, 15, true},
    {"卡号：", 304, 126, 15, true},
    {"温馨提示：", 50, 200, 15, true},
    {"1.请保持Tarvo充付终端与电脑的正确连接。", 50, 225, 15, true},
    {"2.请保持城市一卡通卡片始终放在Tarvo充付终端卡片槽中。", 50, 250, 15, true},
    {"3.在操作过程中请不要移动或者抽取卡片。", 50, 275, 15, true},
    {"4.在对一卡通卡片充值前和充值后请务必对卡片的余额进行查询操作。", 50, 300, 15, true},
};
// Index of "温馨提示：" in kLabels, counted from 0; it alone gets the hint colour. A row inserted
// before it moves this number.
constexpr int kHintLabel = 6;

}  // namespace

// The timers are only wired here and start in OnInitDialog. Both end in OnTimer, told apart by
// their id.
CDlgRecharge::CDlgRecharge(QWidget* parent) : CSubDlg(IDD, parent) {
  m_timerNoticeRefresh.setObjectName(QStringLiteral("timer102"));
  m_timerNoticeRotate.setObjectName(QStringLiteral("timer103"));
  for (QTimer* timer : {&m_timerNoticeRefresh, &m_timerNoticeRotate}) timer->setParent(this);
  connect(&m_timerNoticeRefresh, &QTimer::timeout, this, [this] { OnTimer(IDT_NOTICE_REFRESH); });
  connect(&m_timerNoticeRotate, &QTimer::timeout, this, [this] { OnTimer(IDT_NOTICE_ROTATE); });
}

CDlgRecharge::~CDlgRecharge() {
  // The notice thread uses members of this page, so it has to end before they are destroyed;
  // destroying a std::thread that is still joinable would also terminate the program.
  if (m_noticeThread.joinable()) m_noticeThread.join();
  JoinRelease();
}

bool CDlgRecharge::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();

  for (auto [button, id, picture, x] : {std::tuple{&m_btnQuery, int(IDC_QUERY), int(skin::IDP_BALANCE_QUERY), 656},
                                        std::tuple{&m_btnRecharge, int(IDC_RECHARGE), int(skin::IDP_RECHARGE), 557}}) {
    button->setParent(this);
    SetDlgCtrlID(button, id);
    SetupImageButton(*button, picture, x, 30, 12, false, kButtonColour, kButtonColour);
    button->setCursor(Qt::PointingHandCursor);
    button->show();
  }
  connect(&m_btnRecharge, &QAbstractButton::clicked, this, [this] { OnBnClickedRecharge(); });
  connect(&m_btnQuery, &QAbstractButton::clicked, this, [this] { OnBnClickedQuery(); });

  m_btnCity.setParent(this);
  SetDlgCtrlID(&m_btnCity, IDC_CITY);
  m_btnCity.setCursor(Qt::PointingHandCursor);
  SetCityName(GetClientApp().m_strCityName);
  m_btnCity.show();
  connect(&m_btnCity, &QAbstractButton::clicked, this, [this] { OnBnClickedCity(); });

  // Adding a text to the table without enlarging m_lblTexts stops the build here.
  static_assert(std::size(kLabels) == std::extent_v<decltype(m_lblTexts)>);
  for (std::size_t i = 0; i < std::size(kLabels); ++i) {
    const LabelRow& row = kLabels[i];
    m_lblTexts[i].SetTextColor(i == kHintLabel ? kHintColour : kTextColour);
    CreateLabel(m_lblTexts[i], GbkToQString(row.text), this, row.x, row.y, row.bold, row.height);
  }
  m_lblBalance.setObjectName(QStringLiteral("balance"));
  m_lblBalance.SetTextColor(kGreyBalance);
  CreateLabel(m_lblBalance, QStringLiteral("0.00"), this, 125, 115, false, 25);
  m_lblCardNo.setObjectName(QStringLiteral("cardNo"));
  m_lblCardNo.SetTextColor(kTextColour);
  CreateLabel(m_lblCardNo, QStringLiteral(" "), this, 347, 126, true, 15);
  m_lblNoticeHead.SetTextColor(Qt::white);
  CreateLabel(m_lblNoticeHead, GbkToQString("公告"), this, 45, 421, true, 15);

  m_editAmount.setParent(this);
  SetDlgCtrlID(&m_editAmount, IDC_AMOUNT);
  m_editAmount.SetExtraChar(QLatin1Char('-'));
  // Three characters at most, so the largest amount that can be typed is 999.
  m_editAmount.setMaxLength(3);
  m_editAmount.setText(GbkToQString(m_strAmount));
  m_editAmount.setGeometry(383, 35, 109, 31);
  m_editAmount.show();

  // The five buttons get the ids 1052 to 1056 and the tops 428, 448 and so on to 508. They stay
  // hidden until ShowNotices has titles for them, and each handler keeps its id so that
  // OnNoticeClicked can find the button again.
  for (int i = 0; i < kNoticeCount; ++i) {
    CGdipButton& button = m_btnNotice[i];
    const int id = IDC_NOTICE_FIRST + i;
    button.setParent(this);
    SetDlgCtrlID(&button, id);
    button.setCursor(Qt::PointingHandCursor);
    SetupTextButton(button, 100, 428 + 20 * i, 12, true, QColor(0, 102, 204), QColor(159, 85, 170));
    button.hide();
    connect(&button, &QAbstractButton::clicked, this, [this, id] { OnNoticeClicked(id); });
  }

  m_nNoticePage = 0;
  // Shows what the application object already holds, without waiting for the first tick. After
  // that the page turns every 5 seconds and the notices are read again every 30.
  ShowNotices();
  m_timerNoticeRotate.start(kNoticeRotateMs);
  m_timerNoticeRefresh.start(kNoticeRefreshMs);
  return true;
}

void CDlgRecharge::SetCityName(const CString& cityName) {
  m_btnCity.setText(GbkToQString(cityName));
  SetupTextButton(m_btnCity, 88, 35, 16, false, QColor(0, 86, 173), kTextColour);
  update();
}

void CDlgRecharge::OnEraseBkgnd(QPainter& dc) {
  CSubDlg::OnEraseBkgnd(dc);
  dc.fillRect(QRect(2, 0, 826, 174), QColor(248, 248, 248));
  dc.setPen(QColor(219, 219, 219));
  dc.setBrush(Qt::NoBrush);
  dc.drawRect(QRect(2, 0, 825, 173));
  dc.fillRect(QRect(231, 88, 598, 2), QColor(240, 240, 240));
  dc.fillRect(QRect(8, 420, 822, 2), kRed);
  // Draws the red tab under the line as rows that shrink by two pixels on each side: row 0 starts
  // at x 9 and is 104 wide, row 25 starts at 59 and is 4 wide, and row 26 has width 0 and paints
  // nothing.
  for (int k = 0; k <= 26; ++k) dc.fillRect(QRect(9 + 2 * k, 422 + k, 104 - 4 * k, 1), kRed);
}

// The colour comes from m_bPositiveBalance, so the caller sets that before the call.
void CDlgRecharge::ShowBalance(const QString& balance, const QString& cardNo) {
  m_lblBalance.SetTextColor(m_bPositiveBalance ? kHintColour : kGreyBalance);
  SetTextAutoSize(balance, &m_lblBalance);
  SetTextAutoSize(cardNo, &m_lblCardNo);
}

void CDlgRecharge::ClearAmount() {
  m_editAmount.clear();
  m_editAmount.setFocus();
}

int CDlgRecharge::RunStep(int (CDlgRecharge::*worker)(), std::shared_ptr<CWorkerThread>* keep) {
  std::shared_ptr<CWorkerThread> thread = BeginWorkerThread([this, worker] { return (this->*worker)(); });
  // Stored before the null check, so after a failed start the caller's pointer is null too and not
  // left on an older worker.
  if (keep) *keep = thread;
  if (!thread) return 0;
  MsgDialog dlg(thread, kWaitFirstLine, this);
  return dlg.DoModal();
}

// The steps depend on each other: the limits need the balance read from the card, the payment
// needs the prepared load, and the load needs the payment. Each early return therefore also
// settles what becomes of the card session opened by the read.
void CDlgRecharge::OnBnClickedRecharge() {
  JoinRelease();
  CTarvoClientApp& app = GetClientApp();
  m_strAmount = QStringToGbk(m_editAmount.text());
  const int amount = ParseRechargeAmount(m_strAmount);
  if (const std::string problem = RechargeAmountProblem(app.m_strCityName, amount); !problem.empty()) {
    ClientMessageBox(this, GbkToQString(problem));
    // After a refused amount the focus returns to the box, except when the message is the one for
    // an empty amount.
    if (problem != kEmptyAmount) m_editAmount.setFocus();
    return;
  }
  // "4" marks the card read as part of a recharge; the balance query uses "5" with the same
  // worker.
  m_strAction = "4";
  m_strWorkCity = app.m_strCityName;
  // The prepare and load workers both take the amount from here, so the sum loaded is the sum
  // prepared.
  app.m_dAmount = amount;
  m_hPayThread.reset();

  // Step 1: the card. A failed read has released the terminal already.
  if (RunStep(&CDlgRecharge::ReadCardThread) != IDOK) return;

  // This check can't come earlier, since the balance is known only after the read. The read has
  // left the session open, so a refusal has to release it.
  if (const std::string problem = RechargeLimitProblem(m_strWorkCity, app.m_dBalance, amount); !problem.empty()) {
    ReleaseCardSession();
    ClientMessageBox(this, GbkToQString(problem));
    if (problem != kLowBalance) m_editAmount.setFocus();
    return;
  }

  // Steps 2 and 3: the load prepared, then paid at the bank.
  using Step = std::pair<int (CDlgRecharge::*)(), std::shared_ptr<CWorkerThread>*>;
  for (const Step& step : {Step{&CDlgRecharge::PrepareLoadThread, nullptr}, Step{&CDlgRecharge::PayThread, &m_hPayThread}}) {
    const int result = RunStep(step.first, step.second);
    // With 0 no worker ran, so the open session is released here. Any other result but IDOK clears
    // the amount, and the user has to type it again before another try.
    if (result == 0) {
      ReleaseCardSession();
      return;
    }
    if (result != IDOK) {
      ClearAmount();
      return;
    }
  }

  // Step 4: the load, behind the load dialog.
  std::shared_ptr<CWorkerThread> load = BeginWorkerThread([this] { return LoadThread(); });
  if (!load) {
    ReleaseCardSession();
    return;
  }
  {
    CDlgReload dlg(load);
    dlg.SetOwner(this);
    dlg.DoModal();
  }
  // The values on the page date from before the load, so they are blanked; a new query fetches the
  // current ones.
  SetTextAutoSize(QString(), &m_lblBalance);
  SetTextAutoSize(QString(), &m_lblCardNo);
}

void CDlgRecharge::OnBnClickedQuery() {
  JoinRelease();
  CTarvoClientApp& app = GetClientApp();
  SetTextAutoSize(QString(), &m_lblCardNo);
  SetTextAutoSize(QString(), &m_lblBalance);
  m_strAction = "5";
  m_strWorkCity = app.m_strCityName;
  if (RunStep(&CDlgRecharge::ReadCardThread) == IDOK) {
    // Set before ShowBalance, which picks the colour from it.
    m_bPositiveBalance = app.m_dBalance > 0;
    ShowBalance(GbkToQString(FormatBalance(app.m_dBalance)), GbkToQString(app.m_strCardNo));
  }
  update();
}

void CDlgRecharge::OnBnClickedCity() {
  const QRect rect(m_btnCity.mapToGlobal(QPoint(0, 0)), m_btnCity.size());
  CDlgCity dlg(rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height());
  if (dlg.DoModal() == IDOK) PostToMainWindow(WM_CITY_CHANGED);
}

void CDlgRecharge::OnTimer(int nIDEvent) {
  if (nIDEvent == IDT_NOTICE_ROTATE) ShowNotices();
  if (nIDEvent == IDT_NOTICE_REFRESH) StartNoticeRefresh();
}
