/*
 * Shows a query result one page at a time. Create builds the controls and must run before the
 * first result, because it makes the columns that rows are written into. FillResult then rebuilds
 * m_state from the record count, and the button handlers change only its current page. Both paths
 * end in UpdatePaging, so the buttons and the status line follow the same state as the rows, which
 * the derived class supplies through FillRows.
 */
#include "pages/PagedList.h"

#include <QHeaderView>
#include <tuple>

#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/FontCache.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"

namespace {

const QColor kButtonColour(40, 40, 40);
// 22 rows of this height fit under the header in the pages' 440-pixel list.
constexpr int kRowHeight = 18;

}  // namespace

PagedListBase::PagedListBase(int perPage) { m_state.perPage = perPage; }

PagedListBase::~PagedListBase() = default;

void PagedListBase::Create(QWidget* page, int buttonsY, const QRect& listRect, const std::vector<Column>& columns) {
  m_pPage = page;
  // The casts to int give the four tuples one type; a braced list in a range-for needs that, and
  // the ids come from different enums.
  for (auto [button, id, picture, x] : {std::tuple{&m_btnFirst, int(IDC_FIRST_PAGE), int(skin::IDP_PAGE_FIRST), 10},
                                        std::tuple{&m_btnPrevious, int(IDC_PREVIOUS_PAGE), int(skin::IDP_PAGE_PREVIOUS), 80},
                                        std::tuple{&m_btnNext, int(IDC_NEXT_PAGE), int(skin::IDP_PAGE_NEXT), 160},
                                        std::tuple{&m_btnLast, int(IDC_LAST_PAGE), int(skin::IDP_PAGE_LAST), 240}}) {
    // The page becomes the Qt parent of controls that are members here, so this object has to be
    // destroyed before the page, which would otherwise delete them as its children.
    button->setParent(page);
    SetDlgCtrlID(button, id);
    SetupImageButton(*button, picture, x, buttonsY, 12, false, kButtonColour, kButtonColour);
    button->setCursor(Qt::PointingHandCursor);
    button->hide();
  }
  QObject::connect(&m_btnFirst, &QAbstractButton::clicked, page, [this] { OnFirstPage(); });
  QObject::connect(&m_btnPrevious, &QAbstractButton::clicked, page, [this] { OnPreviousPage(); });
  QObject::connect(&m_btnNext, &QAbstractButton::clicked, page, [this] { OnNextPage(); });
  QObject::connect(&m_btnLast, &QAbstractButton::clicked, page, [this] { OnLastPage(); });

  m_lblStatus.setObjectName(QStringLiteral("status"));
  m_lblStatus.SetTextColor(Qt::black);
  CreateLabel(m_lblStatus, GbkToQString(PagingStatusText(m_state)), page, 10, 540, false, 12);

  m_List.setParent(page);
  SetDlgCtrlID(&m_List, IDC_LIST);
  m_List.SetExtendedStyle(CMyListCtrl::LVS_EX_GRIDLINES | CMyListCtrl::LVS_EX_FULLROWSELECT);
  m_List.setFont(GetCachedFont(12, false));
  m_List.verticalHeader()->setDefaultSectionSize(kRowHeight);
  m_List.setGeometry(listRect);
  // Column 0 holds the record's key, so the caller's column i lands at i + 1, the same shift
  // FillRows uses for its cells.
  m_List.InsertColumn(0, GbkToQString("序号"), 40);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    m_List.InsertColumn(static_cast<int>(i) + 1, GbkToQString(columns[i].title), columns[i].width);
  }
  m_List.show();
}

CGdipButton& PagedListBase::PageButton(int id) {
  switch (id) {
    case IDC_FIRST_PAGE: return m_btnFirst;
    case IDC_PREVIOUS_PAGE: return m_btnPrevious;
    case IDC_NEXT_PAGE: return m_btnNext;
    default: return m_btnLast;
  }
}

void PagedListBase::FillResult() {
  // The whole state is replaced, so the page size is handed back in to survive from one result to
  // the next.
  m_state = PageStateFor(RecordCount(), m_state.perPage);
  if (m_state.total == 0) {
    m_List.DeleteAllItems();
    UpdatePaging();
    return;
  }
  ShowPage();
}

// Clears first because FillRows inserts from row 0 and old rows would otherwise remain. A last
// page may be short: with first key 45, 50 records and 22 rows per page, six rows are inserted.
void PagedListBase::ShowPage() {
  m_List.DeleteAllItems();
  FillRows(FirstKeyOfPage(m_state), m_state.perPage);
  UpdatePaging();
}

void PagedListBase::UpdatePaging() {
  const PageButtons shown = VisiblePageButtons(m_state);
  m_btnFirst.setVisible(shown.first);
  m_btnPrevious.setVisible(shown.previous);
  m_btnNext.setVisible(shown.next);
  m_btnLast.setVisible(shown.last);
  SetTextAutoSize(GbkToQString(PagingStatusText(m_state)), &m_lblStatus);
  // Runs after the buttons and status line are set, so the step sees their new state. An empty
  // std::function would throw when called, hence the test.
  if (m_extraStep) m_extraStep();
  if (m_pPage) m_pPage->update();
}

void PagedListBase::OnFirstPage() {
  m_state.current = 1;
  ShowPage();
}

// Does no range check: the current page must be at least 2 here, just as OnNextPage needs a page
// after the current one.
void PagedListBase::OnPreviousPage() {
  m_state.current -= 1;
  ShowPage();
}

void PagedListBase::OnNextPage() {
  m_state.current += 1;
  ShowPage();
}

void PagedListBase::OnLastPage() {
  m_state.current = m_state.pages;
  ShowPage();
}

// Creates the row, so it has to come before SetCell for the same row.
void PagedListBase::AddRow(int row, int key) { m_List.InsertItem(row, QString::number(key)); }

void PagedListBase::SetCell(int row, int column, const std::string& text) {
  m_List.SetItemText(row, column, GbkToQString(text));
}
