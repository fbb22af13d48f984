#pragma once
// Label of the skin: transparent text over the window, optionally on the
// panel picture with a light frame.
#include <QLabel>
#include <QPixmap>

class CMyStatic : public QLabel {
 public:
  explicit CMyStatic(QWidget* parent = nullptr);

  void SetPanel(bool panel);
  bool IsPanel() const { return m_bPanel; }
  void SetTextColor(const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_bPanel = false;
  QPixmap m_panel;
};
