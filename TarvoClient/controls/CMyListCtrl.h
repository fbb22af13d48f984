#pragma once
// The client's list in report form, with the skinned header.
#include <QTableWidget>

class CSkinHeaderCtrl;

class CMyListCtrl : public QTableWidget {
 public:
  // Extended style bits the pages add.
  enum { LVS_EX_GRIDLINES = 0x1, LVS_EX_FULLROWSELECT = 0x20 };

  explicit CMyListCtrl(QWidget* parent = nullptr);

  CSkinHeaderCtrl* GetHeaderCtrl() const { return m_SkinHeaderCtrl; }
  void SetExtendedStyle(int style);
  // Columns and rows as the pages fill them; texts are centred.
  void InsertColumn(int column, const QString& heading, int width);
  int InsertItem(int row, const QString& text);
  void SetItemText(int row, int column, const QString& text);
  QString GetItemText(int row, int column) const;
  int GetItemCount() const { return rowCount(); }
  void DeleteAllItems() { setRowCount(0); }

 private:
  CSkinHeaderCtrl* m_SkinHeaderCtrl;
};
