#include "pages/CCDlgJiFen.h"

#include <QPainter>
#include <utility>

#include "MsgDialog.h"
#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

namespace {

const QColor kButtonColour(40, 40, 40);
const QColor kTextColour(74, 74, 74);
const QColor kPointsColour(255, 133, 0);
const QColor kLineColour(219, 219, 219);
const QColor kBlue(8, 75, 153);

using R = tagPointValue;

const std::vector<PagedListBase::Column> kColumns = {
    {"系统订单号", 170}, {"Tarvo终端", 170}, {"积分", 100}, {"业务操作", 140}, {"时间", 105},
};

}  // namespace

CCDlgJiFen::CCDlgJiFen(QWidget* parent)
    : CSubDlg(IDD, parent),
      m_list(kRowsPerPage, {&R::orderid, &R::posid, &R::pointvalue, &R::pointtxn, &R::applytime}) {}

CCDlgJiFen::~CCDlgJiFen() = default;

bool CCDlgJiFen::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();

  m_btnQuery.setParent(this);
  SetDlgCtrlID(&m_btnQuery, IDC_QUERY);
  SetupImageButton(m_btnQuery, skin::IDP_QUERY, 500, 10, 12, false, kButtonColour, kButtonColour);
  connect(&m_btnQuery, &QAbstractButton::clicked, this, [this] { OnBnClickedQuery(); });

  m_lblTitle.setObjectName(QStringLiteral("title"));
  m_lblTitle.SetTextColor(Qt::white);
  CreateLabel(m_lblTitle, GbkToQString("积分查询"), this, 65, 5, false, 17);
  m_lblPointsCaption.SetTextColor(kTextColour);
  CreateLabel(m_lblPointsCaption, GbkToQString("积分信息  您的积分是："), this, 65, 65, true, 15);
  m_lblTotalPoints.setObjectName(QStringLiteral("totalPoints"));
  m_lblTotalPoints.SetTextColor(kPointsColour);
  CreateLabel(m_lblTotalPoints, QString(), this, 220, 55, false, 25);

  m_list.Create(this, 110, QRect(3, 135, 830, 385), kColumns);
  // Every page change shows the total of the records behind the list.
  m_list.SetExtraStep([this] { SetTextAutoSize(GbkToQString(m_strTotalPoints), &m_lblTotalPoints); });

  m_btnQuery.hide();
  return true;
}

void CCDlgJiFen::OnEraseBkgnd(QPainter& dc) {
  CSubDlg::OnEraseBkgnd(dc);
  // Lines end before their last point, as the system draws them.
  dc.fillRect(QRect(3, 386, 827, 2), kLineColour);
  // A bar along the top and a tab under it behind the title.
  dc.fillRect(QRect(8, 1, 822, 4), kBlue);
  for (int k = 0; k <= 26; ++k) dc.fillRect(QRect(29 + k, 5 + k, 151 - 2 * k, 1), kBlue);
}

void CCDlgJiFen::OnBnClickedQuery() {
  // The query fills a map and a total of its own: a failed one leaves the
  // list, the records behind it and the total as they were.
  CString total;
  std::map<int, tagPointValue> result;
  const int answer = DoModalWorker([this, &total, &result] { return QueryThread(total, result); }, kWaitFirstLine, this);
  if (answer != IDOK) return;
  m_strTotalPoints = std::move(total);
  m_list.FillResult(std::move(result));
}

int CCDlgJiFen::QueryThread(CString& total, std::map<int, tagPointValue>& result) {
  return RunWorkerCall([&](HttpInterface& http) { http.QueryPointValueList(total, result); });
}
