/*
 * Lists the utility-bill payment orders between two dates and exports them. A click on the query
 * button turns the pickers into date strings held in members, which QueryThread reads on the
 * worker while it fills a map local to the click. That map then replaces the contents of the paged
 * list, and the export works from the list.
 */
#include "pages/CDlgPayLife.h"

#include <QPainter>

#include "MsgDialog.h"
#include "QueryRange.h"
#include "controls/ClientMessageBox.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"
#include "pages/SheetExport.h"

namespace {

using R = tagPaymentLife;

// The titles stand in the same order as the field pointers given to m_list in the constructor, so
// a new column needs its field at the same position there.
const std::vector<PagedListBase::Column> kColumns = {
    {"系统订单号", 170}, {"欠费金额（元）", 170}, {"缴费金额（元）", 100}, {"余额（元）", 140},
    {"缴费类型", 105},   {"缴费地区", 150},       {"客户姓名", 120},       {"客户编号", 120},
    {"收费单位", 120},   {"下单时间", 120},       {"交易完成日期", 120},   {"交易类型", 120},
    {"订单状态", 120},   {"错误代码", 120},
};

}  // namespace

CDlgPayLife::CDlgPayLife(QWidget* parent)
    : CSubDlg(IDD, parent),
      m_list(kRowsPerPage, {&R::orderid, &R::payamount, &R::paymoney, &R::balance, &R::typename_, &R::areaname,
                            &R::customername, &R::billkey, &R::companyname, &R::ordertime, &R::acctdate, &R::type,
                            &R::orderstates, &R::errorcode}) {}

CDlgPayLife::~CDlgPayLife() = default;

bool CDlgPayLife::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();

  CreateRecordQueryButton(this, m_btnQuery, 500);
  connect(&m_btnQuery, &QAbstractButton::clicked, this, [this] { OnBnClickedQuery(); });

  m_list.Create(this, 48, QRect(3, 80, 830, 440), kColumns);
  // Whenever the list runs this step, the export button is shown for a total above 0 and hidden
  // for 0.
  m_list.SetExtraStep([this] { m_btnExport.setVisible(m_list.State().total > 0); });

  CreateExportButton(this, m_btnExport);
  connect(&m_btnExport, &QAbstractButton::clicked, this, [this] { OnBnClickedExport(); });

  CreateRangePickers(this, m_dtStart, m_dtEnd, m_lblStart, m_lblEnd);
  return true;
}

void CDlgPayLife::OnEraseBkgnd(QPainter& dc) {
  CSubDlg::OnEraseBkgnd(dc);
  PaintRecordPageBackground(dc);
}

void CDlgPayLife::OnBnClickedQuery() {
  const std::time_t start = PickerSeconds(m_dtStart);
  const std::time_t end = PickerSeconds(m_dtEnd);
  // An empty string means the range is accepted. The check comes before the date members are
  // written, so a refused range leaves those of the previous query.
  if (const std::string problem = QueryOrderProblem(start, end); !problem.empty()) {
    ClientMessageBox(this, GbkToQString(problem));
    return;
  }
  m_strStartDate = QueryDate(start);
  m_strEndDate = QueryDate(end);

  // The query fills a map of its own: a failed one leaves the list, its
  // orders, the paging and what an export writes as they were.
  std::map<int, tagPaymentLife> result;
  const int answer = DoModalWorker([this, &result] { return QueryThread(result); }, kWaitFirstLine, this);
  if (answer == IDOK || answer == 0) m_list.FillResult(std::move(result));
}

// Works from the list and not from a new query, so dates changed in the pickers since then have no
// effect on the sheet.
void CDlgPayLife::OnBnClickedExport() { ExportSheet(*this, m_list, "生活缴费记录"); }

// Runs on the worker. The dates come from the members set before it was started, and the orders go
// straight into the caller's map.
int CDlgPayLife::QueryThread(std::map<int, tagPaymentLife>& result) {
  return RunWorkerCall([&](HttpInterface& http) { http.QueryPayLifeCardList(m_strStartDate, m_strEndDate, result); });
}
