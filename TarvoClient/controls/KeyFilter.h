#pragma once
// Keys that no skinned window lets through: a skinned window never closes
// (Escape) or confirms (Enter) from the keyboard.

// `key` is a Qt::Key value.
bool IsSwallowedKey(int key);
