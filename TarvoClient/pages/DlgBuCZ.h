#pragma once
// The supplementary recharge page: the account's paid top-ups whose card
// write never finished, queried each time the main window shows the page.
// A double-click on an order switches the library to the order's city for
// the run, reads the card, applies the recharge limits and opens the order's
// load dialog (DlgBuCZing); afterwards the list is queried again and the
// former city comes back (in the library and the application object only,
// never in cfg.xml). Every step runs on a worker behind a modal dialog, so
// one run at a time.
#include <map>
#include <string>

#include "CardSessionRelease.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "controls/CSubDlg.h"
#include "pages/PagedList.h"
#include "protocol/HttpInterface.h"

class DlgBuCZ : public CSubDlg {
 public:
  enum { IDD = 273 };
  enum { IDC_QUERY = 1004 };
  static constexpr int kRowsPerPage = 22;

  explicit DlgBuCZ(QWidget* parent = nullptr);
  // Waits for a terminal release still under way.
  ~DlgBuCZ() override;

  // Starts the page's query, as its hidden query button does.
  void StartQuery() { m_btnQuery.click(); }
  // The list, its paging and the orders shown (tests).
  PagedList<tagBuCZResponse>& Orders() { return m_list; }

 protected:
  bool OnInitDialog() override;
  void OnEraseBkgnd(QPainter& dc) override;

 private:
  void OnBnClickedQuery();
  // The list's double-click on `row` (-1: no row).
  void OnDblclkList(int row);
  // The run on m_SelectedOrder once the library has the order's city.
  void RunSupplementaryRecharge();

  // Workers (exit code 0 success, -1 failure).
  int QueryThread(std::map<int, tagBuCZResponse>& result);
  int ReadCardThread();
  // Completes `order` on the card with the procedures of `city`.
  static int LoadThread(const CString& city, double amount, tagBuCZResponse order);

  CGdipButton m_btnQuery;
  std::string m_strAction;
  PagedList<tagBuCZResponse> m_list;
  tagBuCZResponse m_SelectedOrder;
  CMyStatic m_lblTitle;
  std::string m_strStartDate;
  std::string m_strEndDate;
  // The city of the run under way, as the workers compare it.
  CString m_strWorkCity;
  CardSessionRelease m_release;
};
