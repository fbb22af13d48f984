/*
 * Covers both the main Enter key and the keypad's, whatever the modifiers.
 */
#include "controls/KeyFilter.h"

#include <Qt>

bool IsSwallowedKey(int key) { return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter; }
