/*
 * Compares exactly, case and blanks included; with an empty placeholder, focus changes leave the
 * text as it was.
 */
#include "controls/PlaceholderRules.h"

bool IsEmptyOrPlaceholder(const QString& text, const QString& placeholder) {
  return text.isEmpty() || text == placeholder;
}

QString TextOnFocusIn(const QString& text, const QString& placeholder) {
  return !placeholder.isEmpty() && text == placeholder ? QString() : text;
}

QString TextOnFocusOut(const QString& text, const QString& placeholder) {
  return text.isEmpty() ? placeholder : text;
}
