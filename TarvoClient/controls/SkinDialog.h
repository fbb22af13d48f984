#pragma once
// What the two skinned dialog bases share: a dialog drawn from its background
// picture, initialised once before it is first shown, with a key filter that
// sees every key meant for the dialog or its controls first, and optionally
// dragged by any point of its surface that is not a control.
#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QPointer>

class QKeyEvent;
class QPainter;

class SkinDialog : public QDialog {
 public:
  ~SkinDialog() override;

  // Shows the dialog modally; returns IDOK or IDCANCEL, or the value given to
  // EndDialog.
  int DoModal();
  // Creates the dialog as a window of its own (no parent) or as a child page
  // of `parent`; runs the initialisation. The window stays hidden.
  bool Create(int nIDTemplate, QWidget* parent);
  void EndDialog(int nResult);
  int GetTemplateId() const { return m_nIDTemplate; }
  // The window or page that opens the dialog. A top-level dialog opens
  // centred on it, else on its parent's window, else on the screen, unless it
  // has been placed explicitly or moved by the user.
  void SetOwner(QWidget* owner) { m_pOwner = owner; }

 protected:
  SkinDialog(int nIDTemplate, QWidget* parent);

  // Runs once, before the dialog is first shown; the derived class loads
  // m_bmpBack before calling the base's.
  virtual bool OnInitDialog() { return true; }
  // Keys for the dialog or any of its controls; true swallows the key.
  virtual bool PreTranslateMessage(QKeyEvent* event);
  // Paints the background: m_bmpBack at 0,0.
  virtual void OnEraseBkgnd(QPainter& dc);

  void SetDragByBackground(bool on) { m_bDragByBackground = on; }
  void EnsureInitialised();

  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void accept() override;
  void reject() override;

  QPixmap m_bmpBack;

 private:
  int m_nIDTemplate;
  QPointer<QWidget> m_pOwner;
  int m_nResult = 0;
  bool m_bInitialised = false;
  bool m_bDragByBackground = false;
  bool m_bDragging = false;
  QPoint m_dragOffset;
};
