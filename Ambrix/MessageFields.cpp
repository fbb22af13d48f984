/*
 * Builds a message from chained calls that all end in Append, where the one failure flag is kept.
 */
#include "Ambrix/MessageFields.h"

#include "Ambrix/CommonFunc.h"

namespace ambrix {

MessageFields& MessageFields::Append(const std::string& text, bool fits) {
  // The flag is never set back: after a failure the text stops growing, and later good fields
  // cannot repair it.
  if (!fits) m_ok = false;
  if (m_ok) m_text += text;
  return *this;
}

MessageFields& MessageFields::Field(const std::string& text, std::size_t width) {
  return Append(text, text.size() == width);
}

MessageFields& MessageFields::Zeros(std::size_t count) { return Append(std::string(count, '0'), true); }

// Field checks the padded result, so whatever is not exactly 20 characters fails.
MessageFields& MessageFields::Padded20(const std::string& text) { return Field(PadRight20(text), 20); }

MessageFields& MessageFields::Data(const std::string& text) { return Append(text, true); }

MessageFields& MessageFields::Counted2(const std::string& text) {
  // An empty length means the text is too long for two digits.
  const std::string length = LenHex2(text);
  return Append(length + text, !length.empty());
}

MessageFields& MessageFields::Counted4(const std::string& text) {
  const std::string length = LenHex4(text);
  return Append(length + text, !length.empty());
}

}  // namespace ambrix
