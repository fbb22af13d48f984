#pragma once
// What an edit lets in, as the edit styles of the dialogs give it: at most a
// number of bytes of the GBK text (a Chinese character counts 2), digits
// only, letters turned to lower case as they are typed.
#include <QString>
#include <optional>

class QLineEdit;

struct InputLimit {
  int maxBytes = 0;  // 0: no limit
  bool digitsOnly = false;
  bool lowerCase = false;
};

// The text an edit holds when an edit would give `text`: lower-cased when
// the limit asks for it, or nullopt when the edit is refused.
std::optional<QString> ApplyInputLimit(const QString& text, const InputLimit& limit);

// Gives `edit` the limit for everything typed, pasted or dropped (texts set
// by the program are not checked). UI thread.
void SetInputLimit(QLineEdit& edit, const InputLimit& limit);
