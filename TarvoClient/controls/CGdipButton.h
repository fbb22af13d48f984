#pragma once
// Picture button of the skin: a PNG drawn over the parent (no box of its
// own), a second picture for the selected state or for hover, an optional
// caption, a delayed tooltip and a toggle mode. Every state's picture is
// rendered once and reused.
#include <QAbstractButton>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>

#include "controls/CGdiPlusBitmapResource.h"

class CGdipButton : public QAbstractButton {
 public:
  // The picture shown, by state (for tests and the gallery).
  enum class Face { None, Normal, Pressed, Pointed, Disabled, AltNormal, AltPressed, AltPointed };

  explicit CGdipButton(QWidget* parent = nullptr);

  // The standard picture (PNG resource). False when it did not load.
  bool LoadStdImage(int id);
  // The second picture; sets the has-second-picture flag when it loads.
  bool LoadAltImage(int id);
  QSize StdImageSize() const { return m_pStdImage.Image().size(); }
  bool HasStdImage() const { return !m_pStdImage.IsNull(); }

  // Second picture while pointed or pressed (close and minimise buttons).
  void SetAltOnHover(bool on);
  // Second picture while selected (tabs).
  void SetSelected(bool selected);
  bool IsSelected() const { return m_bSelected; }
  // Each press flips the selected flag.
  void SetToggle(bool toggle) { m_bIsToggle = toggle; }
  void SetTextColors(const QColor& normal, const QColor& pointed);
  void SetCenterText(bool centre);
  // Tooltip shown after the mouse rested 2000 ms; an inactive one is not shown.
  void SetToolTipText(const QString& text, bool activate);
  QString ToolTipText() const { return m_bToolTipActive ? m_strToolTip : QString(); }

  bool IsPointed() const { return m_bIsHovering; }
  Face CurrentFace() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void BuildCaches();
  const QImage* CachedImage(Face face) const;

  bool m_bHaveAltImage = false;
  bool m_bHaveBitmaps = false;
  bool m_bIsDisabled = false;
  bool m_bIsToggle = false;
  bool m_bIsHovering = false;
  bool m_bIsTracking = false;
  bool m_bAltOnHover = false;
  bool m_bSelected = false;
  QColor m_crTextNormal{40, 40, 40};
  QColor m_crTextPointed{40, 40, 40};
  bool m_bCenterText = false;
  CGdiPlusBitmapResource m_pAltImage;
  CGdiPlusBitmapResource m_pStdImage;
  QString m_strToolTip;
  bool m_bToolTipActive = false;
  QElapsedTimer m_hoverSince;
  QImage m_dcStd, m_dcStdP, m_dcStdH, m_dcAlt, m_dcAltP, m_dcAltH, m_dcGS;
  QSize m_cacheSize;
};
