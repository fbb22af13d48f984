#pragma once
// BSTR: a text handed between a host and a component. The pointer points at
// the bytes (GBK, the system's 8-bit text), which are zero-terminated and
// preceded by their length in bytes as a 32-bit number, so a BSTR may hold
// zero bytes of its own. A null BSTR is a valid empty text. Whoever receives
// a BSTR as a result owns it and frees it with SysFreeString.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::com {

using BSTR = char*;

// A new BSTR holding `text`; nullptr when memory runs out or the text is too
// long for the length field.
BSTR SysAllocStringLen(std::string_view text);
// The same for a zero-terminated text; nullptr for a null pointer.
BSTR SysAllocString(const char* text);
// Frees a BSTR from the functions above; a null BSTR is ignored.
void SysFreeString(BSTR text);
// Length in bytes (without the terminating zero); 0 for a null BSTR.
std::uint32_t SysStringLen(BSTR text);
// The bytes of a BSTR; empty for a null BSTR. Valid while the BSTR lives.
std::string_view BstrText(BSTR text);

// Owns one BSTR.
class Bstr {
 public:
  Bstr() = default;
  // Copies `text`; throws std::bad_alloc when memory runs out.
  explicit Bstr(std::string_view text);
  ~Bstr() { SysFreeString(text_); }
  Bstr(Bstr&& other) noexcept : text_(other.Detach()) {}
  Bstr& operator=(Bstr&& other) noexcept;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;

  // Takes ownership of a BSTR allocated by SysAllocString*.
  static Bstr Attach(BSTR text);
  // Gives up ownership.
  BSTR Detach();

  BSTR Get() const { return text_; }
  // For out arguments: frees the current text and hands out the slot.
  BSTR* Out();
  std::string_view Text() const { return BstrText(text_); }

 private:
  BSTR text_ = nullptr;
};

}  // namespace platform::com
