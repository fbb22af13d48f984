/*
 * Lists the recharges or purchases made with cards between two dates and exports them. A query
 * click fixes the request type and the dates in members, and the worker fills a map local to the
 * click, which then replaces the list contents. The type of the records on show is kept apart from
 * the type last asked for, so the export title follows the list.
 */
#include "pages/CDlgRecord.h"

#include <QPainter>
#include <tuple>

#include "MsgDialog.h"
#include "QueryRange.h"
#include "controls/ClientMessageBox.h"
#include "controls/ControlIds.h"
#include "controls/FontCache.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"
#include "pages/SheetExport.h"

namespace {

const QColor kTextColour(100, 100, 100);

using R = tagCardTradeList;

// Same order as the field pointers in the constructor; change both together.
const std::vector<PagedListBase::Column> kColumns = {
    {"系统订单号", 170}, {"城市名称", 100}, {"卡号", 140}, {"交易金额(元)", 105}, {"交易日期", 150}, {"订单状态", 120},
};

}  // namespace

CDlgRecord::CDlgRecord(QWidget* parent)
    : CSubDlg(IDD, parent),
      m_list(kRowsPerPage, {&R::orderid, &R::yktname, &R::cardno, &R::amt, &R::senddate, &R::orderstates}) {}

CDlgRecord::~CDlgRecord() = default;

bool CDlgRecord::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();

  CreateRecordQueryButton(this, m_btnQuery, 550);
  connect(&m_btnQuery, &QAbstractButton::clicked, this, [this] { OnBnClickedQuery(); });

  m_list.Create(this, 48, QRect(3, 80, 830, 440), kColumns);
  m_list.SetExtraStep([this] { m_btnExport.setVisible(m_list.State().total > 0); });

  CreateExportButton(this, m_btnExport);
  connect(&m_btnExport, &QAbstractButton::clicked, this, [this] { OnBnClickedExport(); });

  // Each literal becomes a const char* inside its tuple, so both tuples have one type and can
  // share the list.
  for (auto [radio, id, text, x] : {std::tuple{&m_radioRecharges, int(IDC_RECHARGES), "充值", 420},
                                    std::tuple{&m_radioPurchases, int(IDC_PURCHASES), "消费", 480}}) {
    radio->setParent(this);
    SetDlgCtrlID(radio, id);
    radio->setText(GbkToQString(text));
    radio->setFont(GetCachedFont(12, false));
    QPalette palette = radio->palette();
    palette.setColor(QPalette::WindowText, kTextColour);
    radio->setPalette(palette);
    radio->setGeometry(x, 14, 56, 22);
    radio->show();
  }
  // Recharges are the type queried unless the user picks the other button.
  m_radioRecharges.setChecked(true);

  CreateRangePickers(this, m_dtStart, m_dtEnd, m_lblStart, m_lblEnd);
  return true;
}

void CDlgRecord::OnEraseBkgnd(QPainter& dc) {
  CSubDlg::OnEraseBkgnd(dc);
  PaintRecordPageBackground(dc);
}

void CDlgRecord::OnBnClickedQuery() {
  const std::time_t start = PickerSeconds(m_dtStart);
  const std::time_t end = PickerSeconds(m_dtEnd);
  // Written even when the range is refused below, so this member can differ from what the list
  // shows.
  m_strRequestType = m_radioRecharges.isChecked() ? "CZOS" : "XFOS";
  // Unlike the bill-payment page, this one also limits the length of the range.
  if (const std::string problem = RecordRangeProblem(start, end); !problem.empty()) {
    ClientMessageBox(this, GbkToQString(problem));
    return;
  }
  m_strStartDate = QueryDate(start);
  m_strEndDate = QueryDate(end);

  // The query fills a map of its own: a failed one leaves the list, its
  // records, the paging and what an export writes as they were.
  std::map<int, tagCardTradeList> result;
  const int answer = DoModalWorker([this, &result] { return QueryThread(result); }, kWaitFirstLine, this);
  if (answer == IDOK || answer == 0) {
    // Changes only together with the list. If recharges are on show and the user then selects
    // purchases without a new query, an export is still titled "充值记录".
    m_strShownType = m_strRequestType;
    m_list.FillResult(std::move(result));
  }
}

void CDlgRecord::OnBnClickedExport() {
  ExportSheet(*this, m_list, m_strShownType == "CZOS" ? "充值记录" : "消费记录");
}

// Runs on the worker and reads only the type and dates fixed by the click, not the radio buttons
// or pickers.
int CDlgRecord::QueryThread(std::map<int, tagCardTradeList>& result) {
  return RunWorkerCall(
      [&](HttpInterface& http) { http.QueryCardList(m_strRequestType, m_strStartDate, m_strEndDate, result); });
}
