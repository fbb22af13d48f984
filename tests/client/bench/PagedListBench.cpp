// Time of the paged list that the list pages share: filling it with a fresh
// result (page 1 shown) and turning a page, for results of 100 and 10,000
// records. Both should cost the rows of one page, not the size of the result.
// Runs on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <map>
#include <string>

#include "RecordListPage.h"

namespace {

using R = bench::RecordRow;

using bench::Records;

// Shown, as the record page's list is while a person turns its pages.
struct Page : bench::RecordListPage {
  Page() { widget.show(); }
};

void BM_FillResult(benchmark::State& state) {
  Page page;
  const std::map<int, R> records = Records(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::map<int, R> result = records;
    state.ResumeTiming();
    page.list.FillResult(std::move(result));
  }
  state.counters["rows shown"] = page.list.List().GetItemCount();
}

void BM_TurnPage(benchmark::State& state) {
  Page page;
  page.list.FillResult(Records(static_cast<int>(state.range(0))));
  bool last = false;
  for (auto _ : state) {
    // Between the first and the last page: the two ends of the result.
    if (last) {
      page.list.OnFirstPage();
    } else {
      page.list.OnLastPage();
    }
    last = !last;
  }
  state.counters["pages"] = page.list.State().pages;
}

BENCHMARK(BM_FillResult)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TurnPage)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
