#pragma once
// Set-up helpers the dialogs use to place and style their skinned controls.
// Texts are Qt text (GbkToQString for the system's GBK strings). UI thread.
#include <QColor>
#include <QString>

class CGdipButton;
class CMyStatic;
class QLabel;
class QAbstractButton;
class QWidget;

// Caption-only button: caption colours and font, sized to the caption, moved
// to (x, y).
void SetupTextButton(CGdipButton& button, int x, int y, int nFontHeight, bool bBold, const QColor& normal,
                     const QColor& pointed);

// Picture button with its caption drawn left-aligned over the picture (so
// captions begin with blanks where an icon sits): sized to the caption's
// width and the picture's height, or to the picture without a caption; moved
// to (x, y) even when the picture is missing, which keeps the button's size.
// Returns whether the picture loaded.
bool SetupImageButton(CGdipButton& button, int nImageId, int x, int y, int nFontHeight, bool bBold,
                      const QColor& normal, const QColor& pointed);

// As SetupImageButton, with the caption centred and the button sized to the
// picture.
bool SetupImageTextButton(CGdipButton& button, int nImageId, int x, int y, int nFontHeight, bool bBold,
                          const QColor& normal, const QColor& pointed);

// The button's tooltip text, shown after 2000 ms when active.
void SetToolTipText(CGdipButton& button, const QString& text, bool bActivate);

// Sets the text and resizes the control, without moving it, to the text's
// extent in its font.
void SetTextAutoSize(const QString& text, QLabel* label);
void SetTextAutoSize(const QString& text, QAbstractButton* button);

// Creates `label` as a visible child of `parent` with the text in the cached
// font, sized to the text, at (x, y). Returns the text's width.
int CreateLabel(CMyStatic& label, const QString& text, QWidget* parent, int x, int y, bool bBold,
                int nFontHeight);
