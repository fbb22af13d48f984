#pragma once
// Skinned date picker: the date with a button face and an arrow picture that
// follows the mouse (normal, pointed, pressed); no border of its own.
#include <QColor>
#include <QDateTimeEdit>
#include <QImage>

class CAdvTime : public QDateTimeEdit {
 public:
  explicit CAdvTime(QWidget* parent = nullptr);

  void SetBackColor(const QColor& colour);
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
  QImage m_face;
  QImage m_arrows;
};
