/*
 * Shows the balance and number of the card on the terminal, and leads to the recharge pane and the
 * city chooser. A query copies the action and the city into members, runs ReadCardThread behind
 * the wait dialog, and takes the results from the application object once the dialog has ended
 * with IDOK. Choosing a city only posts a message to the main window; the button gets its text
 * through SetCityName.
 */
#include "pages/CDlgMyTarvo.h"

#include <QPainter>
#include <tuple>
#include <type_traits>

#include "CDlgCity.h"
#include "CTarvoClientApp.h"
#include "CardRead.h"
#include "ClientMessages.h"
#include "MsgDialog.h"
#include "RechargeRules.h"
#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

namespace {

const QColor kTextColour(74, 74, 74);
const QColor kPositiveBalance(255, 133, 0);
const QColor kGreyBalance(204, 204, 204);
const QColor kButtonColour(40, 40, 40);
const QColor kPanelLine(219, 219, 219);
const QColor kPanel(248, 248, 248);
// Every read of this page is a balance query.
const std::string kBalanceQuery = "5";

struct LabelRow {
  const char* text;
  int x, y;
  int height;
  bool bold;
};

// The balance and card number have labels of their own because their text changes. The balance
// sits at x 284, between its caption at 182 and the unit at 377.
const LabelRow kLabels[] = {
    {"一卡通余额：", 182, 80, 15, true},
    {"元", 377, 80, 15, true},
    {"卡号：", 412, 80, 15, true},
    {"城市：", 36, 138, 16, false},
};

}  // namespace

CDlgMyTarvo::CDlgMyTarvo(QWidget* parent) : CSubDlg(IDD, parent) {}

bool CDlgMyTarvo::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();

  // The casts to int give the three tuples one common type, which the braced list needs. The
  // account picture is a button as well, but it gets no hand cursor and no click handler.
  for (auto [button, id, picture, x, y] :
       {std::tuple{&m_btnQuery, int(IDC_QUERY), int(skin::IDP_ACCOUNT_QUERY), 740, 75},
        std::tuple{&m_btnRecharge, int(IDC_RECHARGE), int(skin::IDP_ACCOUNT_RECHARGE), 665, 75},
        std::tuple{&m_picAccount, int(IDC_ACCOUNT_PICTURE), int(skin::IDP_ACCOUNT_PICTURE), 47, 38}}) {
    button->setParent(this);
    SetDlgCtrlID(button, id);
    SetupImageButton(*button, picture, x, y, 12, false, kButtonColour, kButtonColour);
    button->show();
  }
  for (CGdipButton* button : {&m_btnQuery, &m_btnRecharge}) button->setCursor(Qt::PointingHandCursor);
  connect(&m_btnQuery, &QAbstractButton::clicked, this, [this] { OnBnClickedQuery(); });
  connect(&m_btnRecharge, &QAbstractButton::clicked, this, [] { PostToMainWindow(WM_SHOW_RECHARGE); });

  m_btnCity.setParent(this);
  SetDlgCtrlID(&m_btnCity, IDC_CITY);
  m_btnCity.setCursor(Qt::PointingHandCursor);
  SetCityName(GetClientApp().m_strCityName);
  m_btnCity.show();
  connect(&m_btnCity, &QAbstractButton::clicked, this, [this] { OnBnClickedCity(); });

  // Ties the table to the label array, so the index below stays within both when a row is added to
  // one of them.
  static_assert(std::size(kLabels) == std::extent_v<decltype(m_lblTexts)>);
  for (std::size_t i = 0; i < std::size(kLabels); ++i) {
    const LabelRow& row = kLabels[i];
    m_lblTexts[i].SetTextColor(kTextColour);
    CreateLabel(m_lblTexts[i], GbkToQString(row.text), this, row.x, row.y, row.bold, row.height);
  }
  m_bPositiveBalance = false;
  m_lblBalance.setObjectName(QStringLiteral("balance"));
  m_lblBalance.SetTextColor(kGreyBalance);
  CreateLabel(m_lblBalance, QStringLiteral("0.00"), this, 284, 70, false, 25);
  m_lblCardNo.setObjectName(QStringLiteral("cardNo"));
  m_lblCardNo.SetTextColor(kTextColour);
  CreateLabel(m_lblCardNo, QStringLiteral(" "), this, 455, 80, true, 15);
  return true;
}

// The text goes in first, because SetupTextButton sizes the button to it.
void CDlgMyTarvo::SetCityName(const CString& cityName) {
  m_btnCity.setText(GbkToQString(cityName));
  SetupTextButton(m_btnCity, 89, 138, 16, false, QColor(0, 86, 173), kTextColour);
  update();
}

void CDlgMyTarvo::OnEraseBkgnd(QPainter& dc) {
  CSubDlg::OnEraseBkgnd(dc);
  dc.fillRect(QRect(2, 0, 826, 174), kPanel);
  dc.setPen(kPanelLine);
  dc.setBrush(Qt::NoBrush);
  // Qt draws a one-pixel outline one pixel wider and taller than its rectangle, so 825 by 173
  // lands on the last column and row of the 826 by 174 panel.
  dc.drawRect(QRect(2, 0, 825, 173));
  // The panel opens into the tab above it on the right.
  dc.fillRect(QRect(602, 0, 227, 1), kPanel);
}

// Both values are blanked before the read, so a read that fails or is cancelled can't leave the
// figures of an earlier card on the page.
void CDlgMyTarvo::OnBnClickedQuery() {
  CTarvoClientApp& app = GetClientApp();
  SetTextAutoSize(QString(), &m_lblCardNo);
  SetTextAutoSize(QString(), &m_lblBalance);
  m_strAction = kBalanceQuery;
  m_strWorkCity = app.m_strCityName;
  if (DoModalWorker([this] { return ReadCardThread(); }, kWaitFirstLine, this) == IDOK) {
    // Only a balance above zero is shown in orange; exactly 0 stays grey.
    m_bPositiveBalance = app.m_dBalance > 0;
    m_lblBalance.SetTextColor(m_bPositiveBalance ? kPositiveBalance : kGreyBalance);
    SetTextAutoSize(GbkToQString(FormatBalance(app.m_dBalance)), &m_lblBalance);
    SetTextAutoSize(GbkToQString(app.m_strCardNo), &m_lblCardNo);
  }
  update();
}

void CDlgMyTarvo::OnBnClickedCity() {
  // The chooser gets screen coordinates. Left plus width is used for the right edge because
  // QRect::right() is one less: left 100 and width 50 give 150, not 149.
  const QRect rect(m_btnCity.mapToGlobal(QPoint(0, 0)), m_btnCity.size());
  CDlgCity dlg(rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height());
  if (dlg.DoModal() == IDOK) PostToMainWindow(WM_CITY_CHANGED);
}

// Runs on the worker, so it touches no control: the balance and card number go into the
// application object, and the page shows them after the dialog has closed.
int CDlgMyTarvo::ReadCardThread() {
  return RunWorkerCall([&](HttpInterface& http) { ReadCardForCity(http, m_strWorkCity, m_strAction, GetClientApp()); },
                       true);
}
