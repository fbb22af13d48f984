/*
 * Checks the strings and values that cross the component interfaces: the raw BSTR, its owner Bstr,
 * and Variant with its conversions. The BSTR tests look at the memory layout and at who holds the
 * pointer, and the Variant tests build on that with copies, equality and coercion. Expected
 * conversions sit in one table that pairs each input with a result code and an output.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"

namespace {

using namespace platform::com;

// The 32-bit byte count lies directly ahead of the first character, so the text pointer must not
// be null. The memcpy reads it without assuming that the address is aligned.
std::uint32_t LengthPrefix(BSTR text) {
  std::uint32_t length = 0;
  std::memcpy(&length, text - sizeof length, sizeof length);
  return length;
}

TEST(Bstr, BytesFollowTheirLengthAndAZero) {
  // The count 4 keeps the zero byte and the k behind it.
  const std::string bytes("\xB6\xC1\x00k", 4);  // GBK 读, a zero byte, k
  Bstr text{bytes};
  ASSERT_NE(text.Get(), nullptr);
  EXPECT_EQ(LengthPrefix(text.Get()), 4u);
  EXPECT_EQ(SysStringLen(text.Get()), 4u);
  EXPECT_EQ(text.Get()[4], '\0');
  EXPECT_EQ(text.Text(), bytes);

  // An empty text is still an allocation with prefix 0 and a terminator, unlike a null BSTR.
  Bstr empty{""};
  ASSERT_NE(empty.Get(), nullptr);
  EXPECT_EQ(LengthPrefix(empty.Get()), 0u);
  EXPECT_EQ(empty.Get()[0], '\0');
}

TEST(Bstr, NullIsAnEmptyText) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(BstrText(nullptr), "");
  SysFreeString(nullptr);
  Bstr owner;
  EXPECT_EQ(owner.Text(), "");
}

TEST(Bstr, OwnerHandsOverAndTakesBack) {
  Bstr first{"abc"};
  BSTR raw = first.Detach();
  // Detach must leave null behind, or two owners would hold one string.
  EXPECT_EQ(first.Get(), nullptr);
  Bstr second = Bstr::Attach(raw);
  EXPECT_EQ(second.Text(), "abc");
  *second.Out() = SysAllocString("xyz");
  EXPECT_EQ(second.Text(), "xyz");
  Bstr third = std::move(second);
  EXPECT_EQ(third.Text(), "xyz");
  EXPECT_EQ(second.Get(), nullptr);
}

TEST(Variant, CopiesOwnTheirTextAndEqualityComparesValues) {
  Variant text("读卡");
  Variant copy = text;
  // Different pointers show that the copy has its own string, while equality looks at the text.
  EXPECT_NE(copy.BstrValue(), text.BstrValue());
  EXPECT_EQ(copy, text);
  Variant moved = std::move(copy);
  EXPECT_EQ(copy.Type(), VarType::Empty);
  EXPECT_EQ(moved.Text(), "读卡");

  // A null BSTR equals the empty text, but 0, "" and Empty stay three distinct values even though
  // Empty converts to either of the others.
  EXPECT_EQ(Variant::FromBstr(nullptr), Variant(""));
  EXPECT_NE(Variant(0), Variant(""));
  EXPECT_NE(Variant(0), Variant());
  EXPECT_EQ(Variant(), Variant());
  EXPECT_NE(Variant(7), Variant(8));
}

TEST(Variant, ArgumentsAreCoercedAsAScriptHostDoes) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    Variant from;
    VarType to;
    HRESULT result;
    Variant expected;
  };
  // Text to integer allows outer blanks, one sign and leading zeros, so "-0012" gives -12.
  // Well-formed numbers one step outside the 32-bit range overflow; other spellings are a type
  // mismatch.
  const Case cases[] = {
      {Variant(1000), VarType::Bstr, S_OK, Variant("1000")},
      {Variant(-5), VarType::Bstr, S_OK, Variant("-5")},
      {Variant(kMin), VarType::Bstr, S_OK, Variant("-2147483648")},
      {Variant(), VarType::Bstr, S_OK, Variant("")},
      {Variant("00001000"), VarType::Bstr, S_OK, Variant("00001000")},
      {Variant("42"), VarType::Int32, S_OK, Variant(42)},
      {Variant(" \t42 "), VarType::Int32, S_OK, Variant(42)},
      {Variant("+7"), VarType::Int32, S_OK, Variant(7)},
      {Variant("-0012"), VarType::Int32, S_OK, Variant(-12)},
      {Variant("2147483647"), VarType::Int32, S_OK, Variant(kMax)},
      {Variant("-2147483648"), VarType::Int32, S_OK, Variant(kMin)},
      {Variant("2147483648"), VarType::Int32, DISP_E_OVERFLOW, Variant()},
      {Variant("-2147483649"), VarType::Int32, DISP_E_OVERFLOW, Variant()},
      {Variant(""), VarType::Int32, DISP_E_TYPEMISMATCH, Variant()},
      {Variant("  "), VarType::Int32, DISP_E_TYPEMISMATCH, Variant()},
      {Variant("1e3"), VarType::Int32, DISP_E_TYPEMISMATCH, Variant()},
      {Variant("12.5"), VarType::Int32, DISP_E_TYPEMISMATCH, Variant()},
      {Variant("4 2"), VarType::Int32, DISP_E_TYPEMISMATCH, Variant()},
      {Variant("+-3"), VarType::Int32, DISP_E_TYPEMISMATCH, Variant()},
      {Variant("0x10"), VarType::Int32, DISP_E_TYPEMISMATCH, Variant()},
      {Variant(), VarType::Int32, S_OK, Variant(0)},
      {Variant(9), VarType::Int32, S_OK, Variant(9)},
      {Variant(9), VarType::Empty, S_OK, Variant()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from type " << static_cast<int>(c.from.Type()) << " \"" << c.from.Text()
                                    << "\"/" << c.from.Int() << " to " << static_cast<int>(c.to));
    // Starting from 123 proves that a failed conversion resets the output to Empty instead of
    // leaving it alone.
    Variant out(123);
    EXPECT_EQ(ChangeType(c.from, c.to, out), c.result);
    EXPECT_EQ(out, c.expected);
  }
}

}  // namespace
