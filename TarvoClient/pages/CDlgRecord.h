#pragma once
// The card record query page: the account's recharges ("充值", request CZOS)
// or purchases ("消费", XFOS) of a date range of at most 31 days, in the
// shared paged list, with the export of the records to a spreadsheet. The
// query runs on a worker behind the wait dialog; the list changes only when
// a query succeeded.
#include <QRadioButton>
#include <map>
#include <string>

#include "controls/CAdvTime.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "controls/CSubDlg.h"
#include "pages/PagedList.h"
#include "pages/RecordPageParts.h"
#include "protocol/HttpInterface.h"

class CDlgRecord : public CSubDlg {
 public:
  enum { IDD = 133 };
  enum {
    IDC_QUERY = IDC_RECORD_QUERY,
    IDC_START = IDC_RECORD_START,
    IDC_END = IDC_RECORD_END,
    IDC_RECHARGES = 1007,
    IDC_PURCHASES = 1008,
    IDC_EXPORT = IDC_RECORD_EXPORT,
  };
  static constexpr int kRowsPerPage = 22;

  explicit CDlgRecord(QWidget* parent = nullptr);
  ~CDlgRecord() override;

  // The list, its paging and the records shown (tests).
  PagedList<tagCardTradeList>& Records() { return m_list; }

 protected:
  bool OnInitDialog() override;
  void OnEraseBkgnd(QPainter& dc) override;

 private:
  void OnBnClickedQuery();
  void OnBnClickedExport();
  // Fills `result` with the records of m_strRequestType between the two
  // dates (worker thread).
  int QueryThread(std::map<int, tagCardTradeList>& result);

  CGdipButton m_btnQuery;
  CGdipButton m_btnExport;
  CAdvTime m_dtStart;
  CAdvTime m_dtEnd;
  QRadioButton m_radioRecharges;
  QRadioButton m_radioPurchases;
  CMyStatic m_lblStart;
  CMyStatic m_lblEnd;
  PagedList<tagCardTradeList> m_list;
  std::string m_strStartDate;
  std::string m_strEndDate;
  std::string m_strRequestType;
  // The request type of the records shown, which names their export.
  std::string m_strShownType;
};
