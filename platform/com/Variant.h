#pragma once
// A value passed to or returned from a scripted member: empty, a 32-bit
// integer or a BSTR, which the Variant owns.
#include <cstdint>
#include <string_view>

#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"

namespace platform::com {

// The numbers are the variant types scripting hosts use.
enum class VarType : std::uint16_t { Empty = 0, Int32 = 3, Bstr = 8 };

class Variant {
 public:
  Variant() = default;
  explicit Variant(std::int32_t value) : type_(VarType::Int32), int_(value) {}
  // Copies the text; throws std::bad_alloc when memory runs out.
  explicit Variant(std::string_view text);
  // Takes ownership of `text` (null is an empty text).
  static Variant FromBstr(BSTR text);
  ~Variant() { Clear(); }
  // Copies the text; throws std::bad_alloc when memory runs out.
  Variant(const Variant& other);
  Variant& operator=(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(Variant&& other) noexcept;

  VarType Type() const { return type_; }
  // The integer; 0 unless the type is Int32.
  std::int32_t Int() const { return type_ == VarType::Int32 ? int_ : 0; }
  // The BSTR, still owned by the Variant; null unless the type is Bstr.
  BSTR BstrValue() const { return type_ == VarType::Bstr ? bstr_ : nullptr; }
  // The text of a Bstr; empty for the other types.
  std::string_view Text() const { return BstrText(BstrValue()); }
  // Back to empty, freeing a BSTR.
  void Clear();

  // Same type and value; a null BSTR equals an empty one.
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  VarType type_ = VarType::Empty;
  union {
    std::int32_t int_;
    BSTR bstr_ = nullptr;
  };
};

// Converts a value to `to` the way a script host coerces an argument to the
// type a member declares: an integer becomes its decimal text, empty becomes
// 0 or an empty text, a text becomes an integer when it is a decimal number
// with an optional sign and surrounding blanks; anything becomes empty.
// Errors: DISP_E_TYPEMISMATCH
// (not a number, or no conversion to `to`), DISP_E_OVERFLOW (outside 32
// bits), E_OUTOFMEMORY. `out` is empty on failure.
HRESULT ChangeType(const Variant& from, VarType to, Variant& out);

}  // namespace platform::com
