#pragma once
// Base of the pages the main window shows in its content area (created as
// children with Create) and of the load dialogs (shown with DoModal as
// borderless popups): sized to its background picture, which it paints, and
// deaf to Escape and Enter.
#include <ctime>
#include <string>

#include "controls/SkinDialog.h"
#include "platform/spreadsheet/SheetGrid.h"

class CMyListCtrl;

class CSubDlg : public SkinDialog {
 public:
  explicit CSubDlg(int nIDTemplate, QWidget* parent = nullptr);

  // The head of a list page's export sheet for `n` records: `grid` becomes
  // n + 7 rows of as many cells as `list` has columns, with `title` (GBK) in
  // row 1, "报表生成时间：" and `time` as local "%Y-%m-%d %H:%M:%S" in row 3
  // and the column titles (at most 255 bytes each) in row 5, all in column 0
  // but the titles. Returns 6, the row of the first record. UI thread.
  static int FillSheetHeader(const CMyListCtrl& list, platform::SheetGrid& grid, const std::string& title,
                             std::time_t time, int n);

 protected:
  // Sizes the page to m_bmpBack (loaded by the derived page first).
  bool OnInitDialog() override;
};
