#pragma once
// Which typed characters the digits-only edit lets through.
#include <QChar>
#include <QString>

// Digits and backspace always; `extra` (when not null) only while `text`
// does not hold it yet; every other character is dropped.
bool NumEditAccepts(const QString& text, QChar typed, QChar extra);
