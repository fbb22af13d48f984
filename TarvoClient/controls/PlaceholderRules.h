#pragma once
// The placeholder of the skinned edit is real text shown in grey: these are
// its rules, apart from the widget.
#include <QString>

// Empty, or still the placeholder (also when the user typed it).
bool IsEmptyOrPlaceholder(const QString& text, const QString& placeholder);
// The text after the edit gains focus: the placeholder is cleared.
QString TextOnFocusIn(const QString& text, const QString& placeholder);
// The text after the edit loses focus: an empty text becomes the placeholder.
QString TextOnFocusOut(const QString& text, const QString& placeholder);
