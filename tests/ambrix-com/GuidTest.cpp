/*
 * Checks that a GUID's braced text is read into its fields and written back, and that four
 * interface constants carry their published identities. Parsing gives an optional value:
 * well-formed text is compared with its fields and then with its written form, while malformed
 * text must give no value at all. The last test uses the writer alone, so its failures are
 * readable as text.
 */
#include <gtest/gtest.h>

#include "platform/com/ClassFactory.h"
#include "platform/com/Guid.h"
#include "platform/com/ObjectSafety.h"

namespace {

using platform::com::GUID;
using platform::com::GuidFromString;
using platform::com::GuidToString;

TEST(Guid, TextFormReadsIntoTheFieldsAndBack) {
  struct Case {
    const char* text;
    GUID fields;
    const char* written;
  };
  // The second row is read in lower case and written in upper case. The first three groups are
  // numbers; the other two fill the eight bytes in text order, so C000-000000000046 starts with
  // 0xC0 and ends with 0x46. All zeros is a valid value, not a failed parse.
  const Case cases[] = {
      {"{00020400-0000-0000-C000-000000000046}",
       {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}},
       "{00020400-0000-0000-C000-000000000046}"},
      {"{76056abb-01bd-4c17-829e-5123c56c3f9e}",
       {0x76056ABB, 0x01BD, 0x4C17, {0x82, 0x9E, 0x51, 0x23, 0xC5, 0x6C, 0x3F, 0x9E}},
       "{76056ABB-01BD-4C17-829E-5123C56C3F9E}"},
      {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}",
       {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
       "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
      {"{00000000-0000-0000-0000-000000000000}", GUID{}, "{00000000-0000-0000-0000-000000000000}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto guid = GuidFromString(c.text);
    ASSERT_TRUE(guid.has_value());
    EXPECT_EQ(*guid, c.fields);
    EXPECT_EQ(GuidToString(*guid), c.written);
  }
}

TEST(Guid, MalformedTextIsRefused) {
  // Several rows keep the proper length of 38 characters, so a length check is not enough: one
  // lacks a dash but has an additional digit, another has a space in place of a digit.
  const char* cases[] = {
      "",
      "76056ABB-01BD-4C17-829E-5123C56C3F9E",
      "{76056ABB-01BD-4C17-829E-5123C56C3F9E",
      "{76056ABB01BD-4C17-829E-5123C56C3F9E0}",
      "{76056ABB-01BD-4C17-829E-5123C56C3F9G}",
      "{76056ABB-01BD-4C17-829E-5123C56C3F9}",
      "{76056ABB-01BD-4C17-829E-5123C56C3F9EE}",
      "{ 76056ABB-01BD-4C17-829E-5123C56C3F9}",
      "(76056ABB-01BD-4C17-829E-5123C56C3F9E)",
  };
  for (const char* text : cases) EXPECT_FALSE(GuidFromString(text).has_value()) << text;
}

TEST(Guid, WellKnownInterfacesHaveTheirAgreedIdentities) {
  EXPECT_EQ(GuidToString(platform::com::IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
  EXPECT_EQ(GuidToString(platform::com::IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
  EXPECT_EQ(GuidToString(platform::com::IID_IClassFactory), "{00000001-0000-0000-C000-000000000046}");
  EXPECT_EQ(GuidToString(platform::com::IID_IObjectSafety), "{CB5BDC81-93C1-11CF-8F20-00805F2CD064}");
}

}  // namespace
