#pragma once
// The points page: the account's total points and its points records
// (request JFSE), 19 rows a page in the shared paged list. The main window
// runs the query each time it shows the page (the query button stays
// hidden). The list and the total change only when a query succeeded.
#include <map>
#include <string>

#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "controls/CSubDlg.h"
#include "pages/PagedList.h"
#include "protocol/HttpInterface.h"

class CCDlgJiFen : public CSubDlg {
 public:
  enum { IDD = 270 };
  enum { IDC_QUERY = 1004 };
  static constexpr int kRowsPerPage = 19;

  explicit CCDlgJiFen(QWidget* parent = nullptr);
  ~CCDlgJiFen() override;

  // Starts the page's query, as its hidden query button does.
  void StartQuery() { m_btnQuery.click(); }
  // The list, its paging and the records shown (tests).
  PagedList<tagPointValue>& Records() { return m_list; }
  // The total points label (object name "totalPoints").
  const CMyStatic& TotalPoints() const { return m_lblTotalPoints; }

 protected:
  bool OnInitDialog() override;
  void OnEraseBkgnd(QPainter& dc) override;

 private:
  void OnBnClickedQuery();
  // Fills `result` and `total` from the server (worker thread).
  int QueryThread(CString& total, std::map<int, tagPointValue>& result);

  CGdipButton m_btnQuery;
  PagedList<tagPointValue> m_list;
  CMyStatic m_lblTitle;
  CMyStatic m_lblPointsCaption;
  CMyStatic m_lblTotalPoints;
  // The total points text of the last successful query.
  CString m_strTotalPoints;
};
