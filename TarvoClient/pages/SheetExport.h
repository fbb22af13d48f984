#pragma once
// The export of a list page's last result to a legacy .xls workbook, saved
// by the spreadsheet application: the application is looked for first, the
// user picks the file in a save dialog (a new name or the default one, the
// export's start time as 14 digits; an existing file only after a
// confirmation), the sheet is built on the UI thread, and the application
// saves it on a worker behind the wait dialog. "导出成功" only when the
// workbook was written in full; any failure shows "导出失败". UI thread.
#include <functional>
#include <string>

#include "pages/PagedList.h"
#include "platform/spreadsheet/SheetGrid.h"

class CSubDlg;
class CMyListCtrl;

// The texts of the export (GBK).
inline constexpr const char* kExportNoApplication = "启动Excel服务器失败!";
inline constexpr const char* kExportDone = "导出成功";
inline constexpr const char* kExportFailed = "导出失败";

// Exports `records` records of `list`'s page under `title` (GBK);
// `fillRows` writes the records into the sheet from the row it is given.
void ExportSheet(CSubDlg& page, const CMyListCtrl& list, const std::string& title, int records,
                 const std::function<void(platform::SheetGrid&, int)>& fillRows);

// Exports every record `list` holds under `title`.
template <class Record>
void ExportSheet(CSubDlg& page, const PagedList<Record>& list, const std::string& title) {
  ExportSheet(page, list.List(), title, static_cast<int>(list.Result().size()),
              [&list](platform::SheetGrid& grid, int firstRow) { list.FillSheetRows(grid, firstRow); });
}
