#pragma once
// The points page. For now it holds only its hidden query button (1004),
// which the main window presses each time it shows the page.
#include "controls/CGdipButton.h"
#include "controls/CSubDlg.h"

class CCDlgJiFen : public CSubDlg {
 public:
  enum { IDD = 270 };
  explicit CCDlgJiFen(QWidget* parent = nullptr);

  enum { IDC_QUERY = 1004 };

  // Starts the page's query, as its hidden query button does.
  void StartQuery() { m_btnQuery.click(); }
  // How many queries were started (until the page's list arrives).
  int QueryCount() const { return m_nQueries; }

 private:
  void OnBnClickedQuery() { ++m_nQueries; }

  CGdipButton m_btnQuery;
  int m_nQueries = 0;

 protected:
  bool OnInitDialog() override;
};
