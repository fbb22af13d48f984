/*
 * Fills and reads a read-only text table whose horizontal header is replaced by the skinned one.
 * Columns have to be inserted before rows, because a row's first text goes into column 0 and needs
 * that column to exist.
 */
#include "controls/CMyListCtrl.h"

#include <QHeaderView>
#include <algorithm>

#include "controls/CSkinHeaderCtrl.h"

CMyListCtrl::CMyListCtrl(QWidget* parent) : QTableWidget(parent), m_SkinHeaderCtrl(new CSkinHeaderCtrl(this)) {
  setHorizontalHeader(m_SkinHeaderCtrl);
  verticalHeader()->hide();
  setShowGrid(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setWordWrap(false);
}

void CMyListCtrl::SetExtendedStyle(int style) {
  setShowGrid((style & LVS_EX_GRIDLINES) != 0);
  setSelectionBehavior(style & LVS_EX_FULLROWSELECT ? QAbstractItemView::SelectRows
                                                    : QAbstractItemView::SelectItems);
}

void CMyListCtrl::InsertColumn(int column, const QString& heading, int width) {
  insertColumn(column);
  setHorizontalHeaderItem(column, new QTableWidgetItem(heading));
  setColumnWidth(column, width);
}

int CMyListCtrl::InsertItem(int row, const QString& text) {
  // Out-of-range rows are pulled in: with 3 rows, 10 becomes 3 and appends, while -1 becomes 0.
  // Callers need the returned row to fill the other columns.
  row = std::clamp(row, 0, rowCount());
  insertRow(row);
  SetItemText(row, 0, text);
  return row;
}

void CMyListCtrl::SetItemText(int row, int column, const QString& text) {
  // The table takes ownership of the cell and deletes the one it replaces.
  auto* cell = new QTableWidgetItem(text);
  cell->setTextAlignment(Qt::AlignCenter);
  setItem(row, column, cell);
}

QString CMyListCtrl::GetItemText(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell ? cell->text() : QString();
}
