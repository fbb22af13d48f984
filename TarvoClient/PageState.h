#pragma once
// The paging block of the list pages and the rules that move it, as plain
// functions: how many pages a result fills, which key opens a page, which
// page buttons a page offers and the status line under the list.
#include <string>

// Four ints, in this order: total rows (records in the result map), rows per
// page (fixed per page), current page (from 1), page count (at least 1).
struct PageState {
  int total = 0;
  int perPage = 22;
  int current = 1;
  int pages = 1;
};

// A fresh result of `total` records: current page 1 and the page count, the
// last page holding the remainder.
PageState PageStateFor(int total, int perPage);

// The key of the first record of the current page. Result maps are keyed 1, 2,
// 3 ... without gaps, so the page's records are the keys that follow it.
int FirstKeyOfPage(const PageState& state);

// The page buttons shown: only those whose move stays inside 1 .. pages.
struct PageButtons {
  bool first = false;
  bool previous = false;
  bool next = false;
  bool last = false;
};
PageButtons VisiblePageButtons(const PageState& state);

// "查询到信息:共%d行   共%d页   当前第%d页" (GBK).
std::string PagingStatusText(const PageState& state);
