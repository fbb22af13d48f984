/*
 * Judges one character against the current text: with '.' as `extra`, "1.5" refuses another '.'.
 */
#include "controls/NumEditRules.h"

bool NumEditAccepts(const QString& text, QChar typed, QChar extra) {
  if (typed == QChar(u'\b')) return true;
  if (typed >= QChar(u'0') && typed <= QChar(u'9')) return true;
  return !extra.isNull() && typed == extra && !text.contains(extra);
}
