/*
 * Decodes form fields and escapes text for XML, each in one pass into a new string.
 */
#include "sim/httpserver/SimText.h"

#include <cctype>

namespace sim {

std::string SimFormDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      // "%2B" is read as hexadecimal 43, a "+"; output is not scanned again, so it does not turn
      // into a blank.
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string SimXmlEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Going character by character keeps the "&" of an inserted entity from being escaped again.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace sim
