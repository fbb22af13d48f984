/*
 * Tests form values byte by byte; an empty value passes.
 */
#include "protocol/FormValueCheck.h"

#include "terminal/MyRunTimeError.h"

bool IsPlainFormValue(const std::string& value) {
  for (const char c : value) {
    // Where char is signed, GBK bytes from 0x80 up would be negative and count as control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '&' || c == '=' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

const std::string& PlainFormValue(const std::string& value) {
  if (!IsPlainFormValue(value)) throw MyRunTimeError(850001);
  return value;
}
