#pragma once
// The one builder of the card-server messages' fields. The protocol has no
// separators: the server cuts every field at a fixed place, so a value that
// is missing, short or long would shift every field after it. Each field is
// checked against its width where it is added; once one fails, the builder
// stays failed and its callers refuse the message (850001).
#include <cstddef>
#include <string>

namespace ambrix {

class MessageFields {
 public:
  // `text` of exactly `width` characters.
  MessageFields& Field(const std::string& text, std::size_t width);
  // `count` characters "0".
  MessageFields& Zeros(std::size_t count);
  // The text with blanks on the right up to 20 characters; a longer text fails.
  MessageFields& Padded20(const std::string& text);
  // Text whose length varies (card data, card answers).
  MessageFields& Data(const std::string& text);
  // "%02X" (Counted2) or "%04X" (Counted4) of the text's length, then the
  // text; fails when the length does not fit.
  MessageFields& Counted2(const std::string& text);
  MessageFields& Counted4(const std::string& text);

  bool Ok() const { return m_ok; }
  const std::string& Text() const { return m_text; }

 private:
  MessageFields& Append(const std::string& text, bool fits);

  std::string m_text;
  bool m_ok = true;
};

}  // namespace ambrix
