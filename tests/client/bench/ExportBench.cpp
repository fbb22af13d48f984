// Time of the spreadsheet export for 100 and 10,000 records, split into our
// part (the sheet built from the record page's list and result, and the
// document handed to the application) and the application's part (LibreOffice
// Calc saving the workbook). Our part should stay a small fraction of the
// whole. Runs on Qt's offscreen platform; the workbooks go to a temporary
// folder that is removed at the end. Usage: ExportBench [runs per size].
#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "controls/CSubDlg.h"
#include "platform/spreadsheet/FlatSpreadsheet.h"
#include "platform/spreadsheet/SpreadsheetApp.h"
#include "RecordListPage.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

using bench::Records;
using Page = bench::RecordListPage;

struct Timing {
  double sheet = 0, document = 0, application = 0;
  std::size_t bytes = 0;
  bool saved = false;
};

Timing ExportOnce(Page& page, const platform::SpreadsheetApp& app, const std::filesystem::path& target) {
  Timing t;
  const auto start = Clock::now();
  platform::SheetGrid grid;
  const int first = CSubDlg::FillSheetHeader(page.list.List(), grid, "充值记录", std::time(nullptr),
                                             static_cast<int>(page.list.Result().size()));
  page.list.FillSheetRows(grid, first);
  const auto built = Clock::now();
  const std::string document = platform::FlatSpreadsheet(grid, "Sheet1");
  const auto written = Clock::now();
  t.saved = app.SaveAs(document, target);
  const auto saved = Clock::now();
  t.sheet = Ms(built - start);
  t.document = Ms(written - built);
  t.application = Ms(saved - written);
  t.bytes = document.size();
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qt(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

  platform::SpreadsheetApp app;
  if (!app.Start()) {
    std::fprintf(stderr, "no spreadsheet application at %s\n", app.Setup().program.c_str());
    return 1;
  }
  char pattern[] = "/tmp/tarvo-export-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path folder = pattern;

  Page page;
  page.list.FillResult(Records(1));
  // The first start of a profile is slower than the others; it is not counted.
  const Timing first = ExportOnce(page, app, folder / "warm-up.xls");
  std::printf("first start of the application (not counted): %.0f ms\n\n", first.application);

  std::printf("%8s %6s %10s %12s %12s %14s %10s\n", "records", "run", "sheet ms", "document ms", "document KB",
              "application ms", "our share");
  int failures = first.saved ? 0 : 1;
  for (const int count : {100, 10000}) {
    page.list.FillResult(Records(count));
    for (int run = 1; run <= runs; ++run) {
      const Timing t = ExportOnce(page, app, folder / ("records-" + std::to_string(count) + ".xls"));
      if (!t.saved) ++failures;
      const double ours = t.sheet + t.document;
      std::printf("%8d %6d %10.1f %12.1f %12.0f %14.0f %9.1f%%%s\n", count, run, t.sheet, t.document,
                  static_cast<double>(t.bytes) / 1024, t.application, 100 * ours / (ours + t.application),
                  t.saved ? "" : "  (save failed)");
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return failures == 0 ? 0 : 1;
}
