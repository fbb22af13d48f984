#pragma once
// Where the client's windows open: centred on the window or page that opened
// them and inside the screen, and popups inside the window they belong to.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The area of the screen that `widget` is on, less the desktop's panels (the
// primary screen's when `widget` is none).
QRect ScreenArea(const QWidget* widget);

// `rect` moved as little as needed to lie inside `bounds`; a rectangle wider
// or taller than `bounds` keeps its left or top edge on the bounds' edge.
QRect KeptInside(QRect rect, const QRect& bounds);

// The top-left corner of a window of `size` centred on `owner` (a window, or
// a page inside one: the page's own rectangle on the screen), kept inside
// the owner's screen; centred on the screen without an owner.
QPoint CentredOn(const QWidget* owner, const QSize& size);

// Moves the top-level `window` to CentredOn(`owner`, its size) as a place of
// its own opening, not as one the user chose: it opens there again next
// time unless the user moves it meanwhile.
void CentreOnOwner(QWidget* window, const QWidget* owner);

// Makes a dialog of Qt's own (which Qt centres on its parent's window) open
// centred on `owner`, a page of that window, whenever it is shown.
void OpenCentredOn(QWidget* dialog, QWidget* owner);
