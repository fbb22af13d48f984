#pragma once
// The bill-payment records page: the account's utility-bill payment orders
// (request SHJFOS) of a date range of any length, in the shared paged list
// with fifteen columns, with the export of the orders to a spreadsheet. The
// twin of the card record page without its choice of request and range
// limit. The list changes only when a query succeeded.
#include <map>
#include <string>

#include "controls/CAdvTime.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "controls/CSubDlg.h"
#include "pages/PagedList.h"
#include "pages/RecordPageParts.h"
#include "protocol/HttpInterface.h"

class CDlgPayLife : public CSubDlg {
 public:
  enum { IDD = 267 };
  enum {
    IDC_QUERY = IDC_RECORD_QUERY,
    IDC_START = IDC_RECORD_START,
    IDC_END = IDC_RECORD_END,
    IDC_EXPORT = IDC_RECORD_EXPORT,
  };
  static constexpr int kRowsPerPage = 22;

  explicit CDlgPayLife(QWidget* parent = nullptr);
  ~CDlgPayLife() override;

  // The list, its paging and the orders shown (tests).
  PagedList<tagPaymentLife>& Records() { return m_list; }

 protected:
  bool OnInitDialog() override;
  void OnEraseBkgnd(QPainter& dc) override;

 private:
  void OnBnClickedQuery();
  void OnBnClickedExport();
  // Fills `result` with the orders between the two dates (worker thread).
  int QueryThread(std::map<int, tagPaymentLife>& result);

  CGdipButton m_btnQuery;
  CGdipButton m_btnExport;
  CAdvTime m_dtStart;
  CAdvTime m_dtEnd;
  CMyStatic m_lblStart;
  CMyStatic m_lblEnd;
  PagedList<tagPaymentLife> m_list;
  std::string m_strStartDate;
  std::string m_strEndDate;
};
