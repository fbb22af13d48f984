#pragma once
// Header of the skinned list: 24 pixels high, light grey items with centred
// dark text in the 13-pixel regular font.
#include <QHeaderView>

class CSkinHeaderCtrl : public QHeaderView {
 public:
  explicit CSkinHeaderCtrl(QWidget* parent = nullptr);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};
