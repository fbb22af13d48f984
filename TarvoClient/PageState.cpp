/*
 * Derives page count, first key, buttons and status line from the PageState values alone.
 */
#include "PageState.h"

#include <cstdio>

PageState PageStateFor(int total, int perPage) {
  PageState state;
  state.total = total;
  state.perPage = perPage;
  state.current = 1;
  state.pages = 1;
  // Rounds up: 45 rows at 22 per page give 2 + 1 = 3 pages. An empty result keeps the single page
  // set above.
  if (total > 0 && perPage > 0) state.pages = total / perPage + (total % perPage != 0 ? 1 : 0);
  return state;
}

int FirstKeyOfPage(const PageState& state) { return (state.current - 1) * state.perPage + 1; }

PageButtons VisiblePageButtons(const PageState& state) {
  PageButtons shown;
  shown.first = shown.previous = state.current != 1;
  shown.next = shown.last = state.current != state.pages;
  return shown;
}

std::string PagingStatusText(const PageState& state) {
  char text[128];
  std::snprintf(text, sizeof text, "查询到信息:共%d行   共%d页   当前第%d页", state.total, state.pages, state.current);
  return text;
}
