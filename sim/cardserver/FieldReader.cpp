/*
 * Cuts fixed-width text into named fields and checks each one before moving past it. The cutting
 * methods first copy the characters at the current position, then test them, and only after
 * success advance and remember the value. The first failure writes one problem with its offset and
 * sets a flag that makes further cuts return false. A caller can therefore chain cuts and look at
 * the outcome once, at the end.
 */
#include "FieldReader.h"

#include <algorithm>

namespace cardserver_sim {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Lower-case digits are refused, since later comparisons of such fields are plain text
// comparisons.
bool IsHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }
// Excludes the blank, control characters and bytes above 0x7E, whether char is signed or not.
bool IsPrintable(char c) { return c > ' ' && c < 0x7F; }

const char* RuleName(FieldReader::Rule rule) {
  switch (rule) {
    case FieldReader::Rule::Digits: return "digits";
    case FieldReader::Rule::Hex: return "upper-case hex";
    case FieldReader::Rule::Zeros: return "zeros";
    case FieldReader::Rule::Padded: return "left-aligned text";
    case FieldReader::Rule::Printable: return "printable text";
    case FieldReader::Rule::Balance: return "a balance";
    default: return "text";
  }
}

}  // namespace

// Keeps a view and two references, so the text, the map and the problem list must outlive the
// reader.
FieldReader::FieldReader(std::string_view text, std::size_t base, std::map<std::string, std::string>& fields,
                         std::vector<std::string>& problems)
    : text_(text), base_(base), fields_(fields), problems_(problems) {}

// An empty value passes each rule except Balance, which needs at least one digit.
bool FieldReader::Follows(std::string_view value, Rule rule) {
  switch (rule) {
    case Rule::Any:
      return true;
    case Rule::Digits:
      return std::all_of(value.begin(), value.end(), IsDigit);
    case Rule::Hex:
      return std::all_of(value.begin(), value.end(), IsHex);
    case Rule::Zeros:
      return value.find_first_not_of('0') == std::string_view::npos;
    case Rule::Printable:
      return std::all_of(value.begin(), value.end(), IsPrintable);
    case Rule::Padded: {
      // "AB" followed by blanks passes, as does a field of blanks alone. " AB" and "A B" fail,
      // because a blank left after trimming is not printable here.
      const std::size_t end = value.find_last_not_of(' ');
      const std::string_view text = end == std::string_view::npos ? std::string_view() : value.substr(0, end + 1);
      return std::all_of(text.begin(), text.end(), IsPrintable);
    }
    case Rule::Balance: {
      const std::string_view digits = !value.empty() && value[0] == '-' ? value.substr(1) : value;
      return !digits.empty() && std::all_of(digits.begin(), digits.end(), IsDigit);
    }
  }
  return false;
}

void FieldReader::Fail(const std::string& what) {
  if (failed_) return;
  failed_ = true;
  // The position still points at the start of the refused field: with base 94 and 20 characters
  // cut, the problem reads "(at 114)".
  problems_.push_back(what + " (at " + std::to_string(base_ + position_) + ")");
}

// Does not advance; the caller does so once the content fits.
bool FieldReader::Take(const std::string& name, std::size_t width, std::string& out) {
  if (failed_) return false;
  if (Left() < width) {
    Fail(name + ": " + std::to_string(width) + " characters needed, " + std::to_string(Left()) + " left");
    return false;
  }
  out.assign(text_.substr(position_, width));
  return true;
}

bool FieldReader::Field(const std::string& name, std::size_t width, Rule rule) {
  std::string value;
  if (!Take(name, width, value)) return false;
  if (!Follows(value, rule)) {
    Fail(name + ": \"" + value + "\" is not " + RuleName(rule) + " of width " + std::to_string(width));
    return false;
  }
  position_ += width;
  last_ = value;
  // An unnamed field is not stored but can still be read through Last().
  if (!name.empty()) fields_[name] = value;
  return true;
}

bool FieldReader::Literal(const std::string& name, std::string_view expected) {
  std::string value;
  if (!Take(name, expected.size(), value)) return false;
  if (value != expected) {
    Fail(name + ": \"" + value + "\" where \"" + std::string(expected) + "\" belongs");
    return false;
  }
  position_ += expected.size();
  last_ = value;
  return true;
}

bool FieldReader::OneOf(const std::string& name, std::initializer_list<std::string_view> values) {
  std::string value;
  // The first value sets the width for all, so the list must not be empty.
  if (!Take(name, values.begin()->size(), value)) return false;
  if (std::find(values.begin(), values.end(), value) == values.end()) {
    Fail(name + ": \"" + value + "\" is none of the allowed values");
    return false;
  }
  position_ += value.size();
  last_ = value;
  if (!name.empty()) fields_[name] = value;
  return true;
}

bool FieldReader::Counted(const std::string& name, std::size_t digits) {
  const std::size_t before = problems_.size();
  if (!Field("", digits, Rule::Hex)) {
    // The unnamed length field gives a text without a name, so one is put in front. The size test
    // matters: if the reader had already stopped, the last problem belongs to another field.
    if (problems_.size() > before) problems_.back().insert(0, "length of " + name);
    return false;
  }
  // The length counts characters, not bytes: "04" is followed by four hex digits, such as "1A2B".
  return Field(name, std::stoul(last_, nullptr, 16), Rule::Hex);
}

// Also false after an earlier failure, so this one result speaks for the whole cut.
bool FieldReader::End() {
  if (failed_) return false;
  if (Left() != 0) {
    Fail(std::to_string(Left()) + " characters more than the layout holds");
    return false;
  }
  return true;
}

}  // namespace cardserver_sim
