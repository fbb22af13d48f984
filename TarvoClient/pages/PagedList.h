#pragma once
// The paged result list that every list page shares: the list with its
// columns, the four page buttons, the status line under the list, the paging
// block, and the result map of the last successful query. A page creates it
// once and hands it the result of each successful query; it shows that result
// a page at a time. Showing a page costs the rows of that page, whatever the
// size of the result. UI thread.
#include <QRect>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "PageState.h"
#include "controls/CGdipButton.h"
#include "controls/CMyListCtrl.h"
#include "controls/CMyStatic.h"
#include "platform/spreadsheet/SheetGrid.h"

class PagedListBase {
 public:
  enum {
    IDC_PREVIOUS_PAGE = 1097,
    IDC_NEXT_PAGE = 1098,
    IDC_LIST = 1119,
    IDC_LAST_PAGE = 1120,
    IDC_FIRST_PAGE = 1121,
  };
  // A list column after "序号" (the record's key); the title is GBK.
  struct Column {
    const char* title;
    int width;
  };

  explicit PagedListBase(int perPage);
  virtual ~PagedListBase();
  PagedListBase(const PagedListBase&) = delete;
  PagedListBase& operator=(const PagedListBase&) = delete;

  // Creates the controls on `page`: the page buttons (first, previous, next,
  // last at x 10, 80, 160 and 240, at `buttonsY`), hidden; the status line at
  // (10, 540) with the text of an empty result; the list at `listRect` with
  // grid lines, full-row selection and its columns, "序号" first.
  void Create(QWidget* page, int buttonsY, const QRect& listRect, const std::vector<Column>& columns);
  // A step of the page's own at the end of every UpdatePaging, before the
  // page is repainted.
  void SetExtraStep(std::function<void()> step) { m_extraStep = std::move(step); }

  // Shows the result held from its page 1.
  void FillResult();
  // Fills the list with the current page's rows.
  void ShowPage();
  // Page buttons, status line, the page's own step, repaint.
  void UpdatePaging();
  // The page buttons' handlers.
  void OnFirstPage();
  void OnPreviousPage();
  void OnNextPage();
  void OnLastPage();

  const PageState& State() const { return m_state; }
  CMyListCtrl& List() { return m_List; }
  const CMyListCtrl& List() const { return m_List; }
  const CMyStatic& Status() const { return m_lblStatus; }
  CGdipButton& PageButton(int id);

 protected:
  virtual int RecordCount() const = 0;
  // Inserts the rows of the records from key `firstKey` on, at most `rows`;
  // none when the result has no such key.
  virtual void FillRows(int firstKey, int rows) = 0;
  // Row `row` with the key in column 0; then the record's texts (GBK).
  void AddRow(int row, int key);
  void SetCell(int row, int column, const std::string& text);

 private:
  QWidget* m_pPage = nullptr;
  PageState m_state;
  CMyListCtrl m_List;
  CMyStatic m_lblStatus;
  CGdipButton m_btnFirst;
  CGdipButton m_btnPrevious;
  CGdipButton m_btnNext;
  CGdipButton m_btnLast;
  std::function<void()> m_extraStep;
};

// The list over a result map of `Record`s keyed 1, 2, 3 ..., its columns
// after the key given by the record's fields in column order.
template <class Record>
class PagedList : public PagedListBase {
 public:
  using Field = std::string Record::*;

  PagedList(int perPage, std::vector<Field> fields) : PagedListBase(perPage), m_fields(std::move(fields)) {}

  using PagedListBase::FillResult;
  // Takes the result of a successful query in place of the one held and shows
  // its page 1.
  void FillResult(std::map<int, Record> result) {
    m_mapResult = std::move(result);
    FillResult();
  }
  const std::map<int, Record>& Result() const { return m_mapResult; }

  // Writes every record held, not only the page shown, into `grid` from row
  // `firstRow` on: the record's number (1, 2, 3 ...) in column 0, then its
  // fields in column order.
  void FillSheetRows(platform::SheetGrid& grid, int firstRow) const {
    std::size_t r = static_cast<std::size_t>(firstRow);
    int number = 1;
    for (auto it = m_mapResult.begin(); it != m_mapResult.end() && r < grid.size(); ++it, ++r, ++number) {
      std::vector<std::string>& row = grid[r];
      if (row.empty()) continue;
      row[0] = std::to_string(number);
      for (std::size_t i = 0; i < m_fields.size() && i + 1 < row.size(); ++i) row[i + 1] = it->second.*m_fields[i];
    }
  }

 protected:
  int RecordCount() const override { return static_cast<int>(m_mapResult.size()); }

  void FillRows(int firstKey, int rows) override {
    auto it = m_mapResult.find(firstKey);
    for (int row = 0; row < rows && it != m_mapResult.end(); ++row, ++it) {
      AddRow(row, it->first);
      for (std::size_t i = 0; i < m_fields.size(); ++i) SetCell(row, static_cast<int>(i) + 1, it->second.*m_fields[i]);
    }
  }

 private:
  std::vector<Field> m_fields;
  std::map<int, Record> m_mapResult;
};
