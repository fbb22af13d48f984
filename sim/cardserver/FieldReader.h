#pragma once
// Cuts a fixed-width text field by field, checking each field's width and
// content where it is cut. The first field that does not fit stops the
// reader: every later field would be shifted, so one problem (with its
// offset) is reported, not a cascade.
#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace cardserver_sim {

class FieldReader {
 public:
  enum class Rule {
    Any,        // any characters
    Digits,     // 0-9
    Hex,        // 0-9 and A-F
    Zeros,      // "0" only
    Padded,     // printable text, left-aligned, filled with blanks on the right
    Printable,  // printable, no blanks
    Balance,    // digits, or "-" and digits (an expected balance below zero)
  };

  // `base` is the offset of `text` in the message, for the problem texts.
  FieldReader(std::string_view text, std::size_t base, std::map<std::string, std::string>& fields,
              std::vector<std::string>& problems);

  // A field of `width` characters under `rule`, kept under `name` (unless empty).
  bool Field(const std::string& name, std::size_t width, Rule rule);
  // Exactly `value`.
  bool Literal(const std::string& name, std::string_view value);
  // One of `values` (all of the same width).
  bool OneOf(const std::string& name, std::initializer_list<std::string_view> values);
  // A hex text led by its length in characters as `digits` hex digits
  // ("%02X" or "%04X"); the text is kept under `name`.
  bool Counted(const std::string& name, std::size_t digits);
  // Nothing may follow.
  bool End();
  // Reports a problem at the current offset and stops the reader.
  void Fail(const std::string& what);

  bool Failed() const { return failed_; }
  std::size_t Position() const { return position_; }
  std::size_t Left() const { return text_.size() - position_; }
  // The value of the field cut last.
  const std::string& Last() const { return last_; }

  static bool Follows(std::string_view value, Rule rule);

 private:
  bool Take(const std::string& name, std::size_t width, std::string& out);

  std::string_view text_;
  std::size_t base_;
  std::map<std::string, std::string>& fields_;
  std::vector<std::string>& problems_;
  std::size_t position_ = 0;
  bool failed_ = false;
  std::string last_;
};

}  // namespace cardserver_sim
