#include "pages/CDlgRecord.h"

#include <QDateTime>
#include <QPainter>
#include <tuple>

#include "CTarvoClientApp.h"
#include "MsgDialog.h"
#include "QueryRange.h"
#include "controls/ClientMessageBox.h"
#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/FontCache.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

namespace {

const QColor kTextColour(100, 100, 100);
const QColor kButtonColour(40, 40, 40);
const QColor kExportColour(111, 111, 111);

using R = tagCardTradeList;

const std::vector<PagedListBase::Column> kColumns = {
    {"系统订单号", 170}, {"城市名称", 100}, {"卡号", 140}, {"交易金额(元)", 105}, {"交易日期", 150}, {"订单状态", 120},
};

// The picker's local date and time of day, as seconds.
std::time_t PickerSeconds(const QDateTimeEdit& picker) {
  const QDateTime value = picker.dateTime();
  const QDate date = value.date();
  const QTime time = value.time();
  return LocalSeconds(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
}

}  // namespace

CDlgRecord::CDlgRecord(QWidget* parent)
    : CSubDlg(IDD, parent),
      m_list(kRowsPerPage, {&R::orderid, &R::yktname, &R::cardno, &R::amt, &R::senddate, &R::orderstates}) {}

CDlgRecord::~CDlgRecord() = default;

bool CDlgRecord::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();

  m_btnQuery.setParent(this);
  SetDlgCtrlID(&m_btnQuery, IDC_QUERY);
  SetupImageButton(m_btnQuery, skin::IDP_QUERY, 550, 10, 12, false, kButtonColour, kButtonColour);
  m_btnQuery.setCursor(Qt::PointingHandCursor);
  m_btnQuery.show();
  connect(&m_btnQuery, &QAbstractButton::clicked, this, [this] { OnBnClickedQuery(); });

  m_list.Create(this, 48, QRect(3, 80, 830, 440), kColumns);
  m_list.SetExtraStep([this] { m_btnExport.setVisible(m_list.State().total > 0); });

  m_btnExport.setParent(this);
  SetDlgCtrlID(&m_btnExport, IDC_EXPORT);
  m_btnExport.setText(GbkToQString("导出"));
  SetupImageTextButton(m_btnExport, skin::IDP_EXPORT, 320, 48, 12, false, kExportColour, kExportColour);
  m_btnExport.setCursor(Qt::PointingHandCursor);
  m_btnExport.hide();

  for (auto [label, text, x] : {std::tuple{&m_lblStart, "开始时间", 15}, std::tuple{&m_lblEnd, "结束时间", 215}}) {
    label->SetTextColor(kTextColour);
    CreateLabel(*label, GbkToQString(text), this, x, 17, false, 12);
  }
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
  m_radioRecharges.setChecked(true);

  // Both pickers show today with the same time of day, so that whole days
  // separate them.
  for (auto [picker, id, x] : {std::tuple{&m_dtStart, int(IDC_START), 75}, std::tuple{&m_dtEnd, int(IDC_END), 275}}) {
    picker->setParent(this);
    SetDlgCtrlID(picker, id);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setFont(GetCachedFont(12, false));
    picker->setGeometry(x, 12, 120, 26);
    picker->show();
  }
  m_dtStart.setDateTime(QDateTime::currentDateTime());
  m_dtEnd.setDateTime(m_dtStart.dateTime());
  return true;
}

void CDlgRecord::OnEraseBkgnd(QPainter& dc) {
  CSubDlg::OnEraseBkgnd(dc);
  dc.fillRect(QRect(2, 0, 826, 72), QColor(248, 248, 248));
  dc.setPen(QColor(219, 219, 219));
  dc.setBrush(Qt::NoBrush);
  dc.drawRect(QRect(2, 0, 825, 71));
}

void CDlgRecord::OnBnClickedQuery() {
  const std::time_t start = PickerSeconds(m_dtStart);
  const std::time_t end = PickerSeconds(m_dtEnd);
  m_strRequestType = m_radioRecharges.isChecked() ? "CZOS" : "XFOS";
  if (const std::string problem = RecordRangeProblem(start, end); !problem.empty()) {
    ClientMessageBox(this, GbkToQString(problem));
    return;
  }
  m_strStartDate = QueryDate(start);
  m_strEndDate = QueryDate(end);

  // The query fills a map of its own: a failed one leaves the list, its
  // records and the paging as they were.
  std::map<int, tagCardTradeList> result;
  const int answer = DoModalWorker([this, &result] { return QueryThread(result); }, kWaitFirstLine, this);
  if (answer == IDOK || answer == 0) m_list.FillResult(std::move(result));
}

int CDlgRecord::QueryThread(std::map<int, tagCardTradeList>& result) {
  return RunWorkerCall(
      [&](HttpInterface& http) { http.QueryCardList(m_strRequestType, m_strStartDate, m_strEndDate, result); });
}
