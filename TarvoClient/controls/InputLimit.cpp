/*
 * Checks the whole text an edit would produce, through a validator that calls ApplyInputLimit. A
 * text over the limit is refused outright, not shortened.
 */
#include "controls/InputLimit.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>

#include "controls/GbkString.h"

namespace {

class InputLimitValidator : public QValidator {
 public:
  InputLimitValidator(const InputLimit& limit, QObject* parent) : QValidator(parent), m_limit(limit) {}

  State validate(QString& input, int& pos) const override {
    const std::optional<QString> allowed = ApplyInputLimit(input, m_limit);
    if (!allowed) return Invalid;
    input = *allowed;
    // Lower-casing can change the length, so the cursor is held within the new text.
    pos = std::min(pos, static_cast<int>(input.size()));
    return Acceptable;
  }

 private:
  InputLimit m_limit;
};

}  // namespace

std::optional<QString> ApplyInputLimit(const QString& text, const InputLimit& limit) {
  // Only ASCII digits pass, not full-width ones; an empty text passes, so the edit can be cleared.
  if (limit.digitsOnly &&
      !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QChar(u'0') && c <= QChar(u'9'); })) {
    return std::nullopt;
  }
  QString result = limit.lowerCase ? text.toLower() : text;
  // Counted after lower-casing, on the text that will be kept.
  if (limit.maxBytes > 0 && QStringToGbk(result).size() > static_cast<std::size_t>(limit.maxBytes)) {
    return std::nullopt;
  }
  return result;
}

void SetInputLimit(QLineEdit& edit, const InputLimit& limit) {
  edit.setValidator(new InputLimitValidator(limit, &edit));
}
