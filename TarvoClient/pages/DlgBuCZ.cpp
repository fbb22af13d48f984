#include "pages/DlgBuCZ.h"

#include <QPainter>
#include <charconv>
#include <memory>

#include "CTarvoClientApp.h"
#include "CardRead.h"
#include "MsgDialog.h"
#include "RechargeRules.h"
#include "controls/ClientMessageBox.h"
#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"
#include "pages/DlgBuCZing.h"

namespace {

const QColor kButtonColour(40, 40, 40);
const QColor kBlue(8, 75, 153);
// The card read of a run is that of a load.
const std::string kLoadAction = "4";

using R = tagBuCZResponse;

const std::vector<PagedListBase::Column> kColumns = {
    {"系统订单号", 170}, {"卡号", 170},           {"Tarvo终端", 170},     {"所在城市", 100},
    {"补充值类型名称", 105}, {"补充金额（元）", 150}, {"订单时间", 120},
};

// A decimal number at the start of `text` after blanks, as atof reads it (in
// every locale); 0 when there is none.
double LeadingNumber(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  while (first != last && (*first == ' ' || (*first >= '\t' && *first <= '\r'))) ++first;
  if (first != last && *first == '+') ++first;
  double value = 0;
  std::from_chars(first, last, value, std::chars_format::general);
  return value;
}

// A key as the list shows it, read as a decimal integer; 0 for none.
int LeadingInt(const std::string& text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

DlgBuCZ::DlgBuCZ(QWidget* parent)
    : CSubDlg(IDD, parent),
      m_list(kRowsPerPage,
             {&R::orderid, &R::cardno, &R::posid, &R::cityname, &R::orderflagname, &R::amt, &R::ordertime}) {}

DlgBuCZ::~DlgBuCZ() = default;

bool DlgBuCZ::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();

  m_btnQuery.setParent(this);
  SetDlgCtrlID(&m_btnQuery, IDC_QUERY);
  SetupImageButton(m_btnQuery, skin::IDP_QUERY, 500, 10, 12, false, kButtonColour, kButtonColour);
  m_btnQuery.hide();
  connect(&m_btnQuery, &QAbstractButton::clicked, this, [this] { OnBnClickedQuery(); });

  m_list.Create(this, 65, QRect(3, 80, 830, 440), kColumns);
  connect(&m_list.List(), &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OnDblclkList(row); });

  m_lblTitle.setObjectName(QStringLiteral("title"));
  m_lblTitle.SetTextColor(Qt::white);
  CreateLabel(m_lblTitle, GbkToQString("补充值查询"), this, 65, 5, false, 17);
  return true;
}

void DlgBuCZ::OnEraseBkgnd(QPainter& dc) {
  CSubDlg::OnEraseBkgnd(dc);
  // A bar along the top and a tab under it behind the title.
  dc.fillRect(QRect(8, 1, 822, 4), kBlue);
  for (int k = 0; k <= 26; ++k) dc.fillRect(QRect(29 + k, 5 + k, 151 - 2 * k, 1), kBlue);
}

void DlgBuCZ::OnBnClickedQuery() {
  m_strStartDate.clear();
  m_strEndDate.clear();
  // The query fills a map of its own: a failed one leaves the list and the
  // orders behind it as they were.
  std::map<int, tagBuCZResponse> result;
  const int answer = DoModalWorker([this, &result] { return QueryThread(result); }, kWaitFirstLine, this);
  if (answer == IDOK || answer == 0) m_list.FillResult(std::move(result));
}

void DlgBuCZ::OnDblclkList(int row) {
  const auto& orders = m_list.Result();
  const auto order = orders.find(LeadingInt(QStringToGbk(m_list.List().GetItemText(row, 0))));
  if (order == orders.end()) return;
  m_SelectedOrder = order->second;

  CTarvoClientApp& app = GetClientApp();
  const CString saved = app.m_strCityName;
  app.m_strCityName = HttpInterface().GetCityName(m_SelectedOrder.cityid);
  HttpInterface().ChangeCity(app.m_strCityName);

  RunSupplementaryRecharge();

  // The terminal is given back before the card procedures change again.
  m_release.Join();
  HttpInterface().ChangeCity(saved);
  app.m_strCityName = saved;
}

void DlgBuCZ::RunSupplementaryRecharge() {
  CTarvoClientApp& app = GetClientApp();
  m_strAction = kLoadAction;
  m_strWorkCity = app.m_strCityName;
  app.m_dAmount = LeadingNumber(m_SelectedOrder.amt);

  // A failed read has released the terminal already.
  if (DoModalWorker([this] { return ReadCardThread(); }, kWaitFirstLine, this) != IDOK) return;

  if (const std::string problem = RechargeLimitProblem(m_strWorkCity, app.m_dBalance, app.m_dAmount);
      !problem.empty()) {
    m_release.Start();
    ClientMessageBox(this, GbkToQString(problem));
    return;
  }

  // The load worker gets its own copies: it runs while the page waits.
  std::shared_ptr<CWorkerThread> load =
      BeginWorkerThread([city = m_strWorkCity, amount = app.m_dAmount, order = m_SelectedOrder] {
        return LoadThread(city, amount, order);
      });
  if (!load) {
    m_release.Start();
    return;
  }
  bool loaded = false;
  {
    DlgBuCZing dlg(load, m_SelectedOrder);
    dlg.SetOwner(this);
    dlg.DoModal();
    loaded = dlg.LoadStarted();
  }
  // "返回" before the confirmation: the card was read, nothing loaded.
  if (!loaded) m_release.Start();

  OnBnClickedQuery();
}

int DlgBuCZ::QueryThread(std::map<int, tagBuCZResponse>& result) {
  return RunWorkerCall([&](HttpInterface& http) { http.QueryBuCZ(m_strStartDate, m_strEndDate, result); });
}

int DlgBuCZ::LoadThread(const CString& city, double amount, tagBuCZResponse order) {
  return RunWorkerCall(
      [&](HttpInterface& http) {
        if (IsShenZhenCity(city)) {
          http.SZReloadDebit("4", amount, order);
        } else {
          http.ReloadDebit("4", amount, order);
        }
      },
      true);
}

int DlgBuCZ::ReadCardThread() {
  return RunWorkerCall([&](HttpInterface& http) { ReadCardForCity(http, m_strWorkCity, m_strAction, GetClientApp()); },
                       true);
}
