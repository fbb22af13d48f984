#pragma once
// Skinned drop-down list: a rounded box, the selected text after one blank
// and an arrow picture that follows the mouse (normal, pointed, pressed).
#include <QColor>
#include <QComboBox>
#include <QImage>

class CAdvComb : public QComboBox {
 public:
  explicit CAdvComb(QWidget* parent = nullptr);

  void SetBackColor(const QColor& colour);
  void SetBorderColor(const QColor& colour);
  // 0 normal, 1 pointed, 2 pressed.
  int ArrowState() const { return m_nArrowState; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void SetArrowState(int state);

  int m_nArrowState = 0;
  QSize m_szEllipse{5, 5};
  QColor m_crBorder{192, 192, 192};
  QColor m_crBack{255, 255, 255};
  bool m_bTracking = false;
  QImage m_arrows;
};
