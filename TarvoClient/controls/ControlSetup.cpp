/*
 * Styles, measures and places controls, taking sizes from text extents and loaded pictures. The
 * two picture set-ups share SetupPictureButton and differ only in how the caption is aligned and
 * which width is used. A button's caption must be set before its set-up call, because the size is
 * worked out once, from the caption held at that moment.
 */
#include "controls/ControlSetup.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>

#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "controls/FontCache.h"

namespace {

// Line breaks count as blanks here, so the height is that of one line whatever the text holds.
QSize TextExtent(const QFont& font, const QString& text) {
  return QFontMetrics(font).size(Qt::TextSingleLine, text);
}

bool SetupPictureButton(CGdipButton& button, int nImageId, int x, int y, int nFontHeight, bool bBold,
                        const QColor& normal, const QColor& pointed, bool centred) {
  button.SetTextColors(normal, pointed);
  button.SetCenterText(centred);
  const bool loaded = button.LoadStdImage(nImageId);
  // Without a picture the button keeps its font and size, but the colours, alignment and position
  // still apply.
  if (loaded) {
    const QSize picture = button.StdImageSize();
    if (!button.text().isEmpty()) {
      const QFont& font = GetCachedFont(nFontHeight, bBold);
      button.setFont(font);
      // With a caption 90 pixels wide and a picture of 120 x 24, the button becomes 90 x 24
      // left-aligned or 120 x 24 centred.
      button.resize(centred ? picture : QSize(TextExtent(font, button.text()).width(), picture.height()));
    } else {
      button.resize(picture);
    }
  }
  button.move(x, y);
  return loaded;
}

}  // namespace

void SetupTextButton(CGdipButton& button, int x, int y, int nFontHeight, bool bBold, const QColor& normal,
                     const QColor& pointed) {
  button.SetTextColors(normal, pointed);
  const QFont& font = GetCachedFont(nFontHeight, bBold);
  button.setFont(font);
  button.resize(TextExtent(font, button.text()));
  button.move(x, y);
}

bool SetupImageButton(CGdipButton& button, int nImageId, int x, int y, int nFontHeight, bool bBold,
                      const QColor& normal, const QColor& pointed) {
  return SetupPictureButton(button, nImageId, x, y, nFontHeight, bBold, normal, pointed, false);
}

bool SetupImageTextButton(CGdipButton& button, int nImageId, int x, int y, int nFontHeight, bool bBold,
                          const QColor& normal, const QColor& pointed) {
  return SetupPictureButton(button, nImageId, x, y, nFontHeight, bBold, normal, pointed, true);
}

void SetToolTipText(CGdipButton& button, const QString& text, bool bActivate) {
  button.SetToolTipText(text, bActivate);
}

void SetTextAutoSize(const QString& text, QLabel* label) {
  label->setText(text);
  // Measured in the label's current font, so a font set afterwards needs another call.
  label->resize(TextExtent(label->font(), text));
}

void SetTextAutoSize(const QString& text, QAbstractButton* button) {
  button->setText(text);
  button->resize(TextExtent(button->font(), text));
}

int CreateLabel(CMyStatic& label, const QString& text, QWidget* parent, int x, int y, bool bBold,
                int nFontHeight) {
  label.setParent(parent);
  const QFont& font = GetCachedFont(nFontHeight, bBold);
  label.setFont(font);
  label.setText(text);
  const QSize extent = TextExtent(font, text);
  label.setGeometry(x, y, extent.width(), extent.height());
  // setParent() hides a widget, so the label has to be shown again explicitly.
  label.show();
  return extent.width();
}
