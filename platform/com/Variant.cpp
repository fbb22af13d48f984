/*
 * Values of a small tagged union: the type tag says which union member is live and whether there
 * is a BSTR to free. Copies allocate their own text, while moves hand the BSTR over and leave the
 * source empty, so each BSTR keeps one owner. ChangeType builds its results through the same
 * constructors and turns a failed allocation into an HRESULT.
 */
#include "platform/com/Variant.h"

#include <charconv>
#include <new>
#include <string>

namespace platform::com {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The whole trimmed text has to be the number: " +12 " gives 12, "12x" and "" are mismatches.
HRESULT ParseInt32(std::string_view text, std::int32_t& value) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // from_chars takes a minus sign but no plus, so the plus is dropped here; the check after it
  // keeps "+-5" from passing as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return DISP_E_TYPEMISMATCH;
  }
  if (text.empty()) return DISP_E_TYPEMISMATCH;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Checked before the range: from_chars consumes all the digits even on overflow, so
  // "99999999999" reaches the overflow result below while "99999999999x" is a mismatch.
  if (end != text.data() + text.size()) return DISP_E_TYPEMISMATCH;
  if (error == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
  return error == std::errc() ? S_OK : DISP_E_TYPEMISMATCH;
}

}  // namespace

Variant::Variant(std::string_view text) : type_(VarType::Bstr), bstr_(SysAllocStringLen(text)) {
  if (bstr_ == nullptr) throw std::bad_alloc();
}

Variant Variant::FromBstr(BSTR text) {
  Variant value;
  value.type_ = VarType::Bstr;
  value.bstr_ = text;
  return value;
}

// The member initializers have already made this object empty, so the move assignment in the text
// branch finds nothing to free. A null BSTR is copied as an allocated empty text.
Variant::Variant(const Variant& other) {
  if (other.type_ == VarType::Bstr) {
    *this = Variant(other.Text());
  } else {
    type_ = other.type_;
    int_ = other.int_;
  }
}

Variant& Variant::operator=(const Variant& other) {
  // The copy is made before the old value is released, so a bad_alloc leaves this object
  // unchanged.
  if (this != &other) *this = Variant(other);
  return *this;
}

Variant::Variant(Variant&& other) noexcept : type_(other.type_) {
  if (type_ == VarType::Bstr)
    bstr_ = other.bstr_;
  else
    int_ = other.int_;
  // The source must give up the BSTR, or both destructors would free it.
  other.type_ = VarType::Empty;
  other.bstr_ = nullptr;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    Clear();
    type_ = other.type_;
    if (type_ == VarType::Bstr)
      bstr_ = other.bstr_;
    else
      int_ = other.int_;
    other.type_ = VarType::Empty;
    other.bstr_ = nullptr;
  }
  return *this;
}

void Variant::Clear() {
  if (type_ == VarType::Bstr) SysFreeString(bstr_);
  type_ = VarType::Empty;
  bstr_ = nullptr;
}

// No conversion takes place: the integer 5 and the text "5" differ. Two empty values are equal.
bool operator==(const Variant& a, const Variant& b) {
  if (a.type_ != b.type_) return false;
  switch (a.type_) {
    case VarType::Int32:
      return a.int_ == b.int_;
    case VarType::Bstr:
      return a.Text() == b.Text();
    case VarType::Empty:
      break;
  }
  return true;
}

HRESULT ChangeType(const Variant& from, VarType to, Variant& out) {
  // Runs before `from` is read, so `out` must be a different object.
  out.Clear();
  try {
    switch (to) {
      case VarType::Bstr:
        if (from.Type() == VarType::Int32)
          out = Variant(std::to_string(from.Int()));
        else
          out = Variant(from.Text());
        return S_OK;
      case VarType::Int32: {
        // Int() returns 0 for an empty value, which gives the conversion from empty to 0.
        if (from.Type() != VarType::Bstr) {
          out = Variant(from.Int());
          return S_OK;
        }
        std::int32_t value = 0;
        const HRESULT hr = ParseInt32(from.Text(), value);
        if (Succeeded(hr)) out = Variant(value);
        return hr;
      }
      case VarType::Empty:
        return S_OK;
    }
  } catch (const std::bad_alloc&) {
    out.Clear();
    return E_OUTOFMEMORY;
  }
  return DISP_E_TYPEMISMATCH;
}

}  // namespace platform::com
