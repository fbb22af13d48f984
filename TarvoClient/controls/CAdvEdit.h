#pragma once
// Skinned edit: a rounded box with a one-pixel border that changes while the
// mouse is over it, and a placeholder that is real text shown in grey.
#include <QColor>
#include <QLineEdit>

class CAdvEdit : public QLineEdit {
 public:
  // Flag values of SetFlags.
  enum { kPointedBack = 1, kPointedBorderWidth = 4 };

  explicit CAdvEdit(QWidget* parent = nullptr);

  // Shows `text` in grey while the edit is empty and has no focus.
  void SetPlaceholder(const QString& text);
  const QString& GetPlaceholder() const { return m_strPlaceholder; }
  // True when the text is empty or is the placeholder.
  bool IsEmpty() const;

  void SetBorderColor(const QColor& normal, const QColor& pointed);
  void SetBackColor(const QColor& colour);
  // Background while pointed; used with the kPointedBack flag.
  void SetPointedBackColor(const QColor& colour);
  // Border width while pointed; used with the kPointedBorderWidth flag.
  void SetPointedBorderWidth(int width);
  void SetFlags(int flags);
  void SetTextColor(const QColor& colour);

  bool IsPointed() const { return m_bPointed; }
  // The colour the text is drawn in now.
  QColor CurrentTextColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void UpdateTextColor();

  int m_nFlags = 0;
  int m_nPointedBorderWidth = 1;
  QString m_strPlaceholder;
  QSize m_szEllipse{5, 5};
  QColor m_crPointedBorder{150, 150, 150};
  QColor m_crBorder{192, 192, 192};
  QColor m_crBack{255, 255, 255};
  QColor m_crPointedBack{255, 255, 255};
  QColor m_crText{0, 0, 0};
  bool m_bPointed = false;
};
