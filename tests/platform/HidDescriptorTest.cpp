#include <gtest/gtest.h>

#include <vector>

#include "platform/hid/HidDescriptor.h"
#include "platform/hid/HidDevicePath.h"

namespace {

using platform::hid::HidCaps;
using platform::hid::ParseReportDescriptor;

HidCaps Parse(const std::vector<uint8_t>& d) { return ParseReportDescriptor(d.data(), d.size()); }

TEST(HidDescriptor, VendorDeviceWithSixtyFourByteReports) {
  const std::vector<uint8_t> d = {
      0x06, 0x00, 0xFF,  // usage page (vendor)
      0x09, 0x01, 0xA1, 0x01,  // usage, collection (application)
      0x15, 0x00, 0x26, 0xFF, 0x00,  // logical 0..255
      0x75, 0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02,  // 64 x 8 bits input
      0x95, 0x40, 0x09, 0x01, 0x91, 0x02,              // 64 x 8 bits output
      0xC0};
  const HidCaps caps = Parse(d);
  EXPECT_EQ(caps.inputLength, 65);
  EXPECT_EQ(caps.outputLength, 65);
  EXPECT_EQ(caps.featureLength, 0);
  EXPECT_FALSE(caps.numberedReports);
}

TEST(HidDescriptor, NumberedReportsCountTheLargestOfEachKind) {
  const std::vector<uint8_t> d = {
      0x85, 0x01, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02,  // id 1: 8 bytes in
      0x85, 0x02, 0x95, 0x10, 0x81, 0x02,              // id 2: 16 bytes in
      0x75, 0x01, 0x95, 0x05, 0x81, 0x02,              // id 2: + 5 bits in -> 17 bytes
      0x85, 0x03, 0x75, 0x08, 0x95, 0x20, 0xB1, 0x02,  // id 3: 32 bytes feature
  };
  const HidCaps caps = Parse(d);
  EXPECT_EQ(caps.inputLength, 18);
  EXPECT_EQ(caps.outputLength, 0);
  EXPECT_EQ(caps.featureLength, 33);
  EXPECT_TRUE(caps.numberedReports);
}

TEST(HidDescriptor, PushAndPopRestoreTheGlobals) {
  const std::vector<uint8_t> d = {
      0x75, 0x08, 0x95, 0x04,  // 4 x 8
      0xA4,                    // push
      0x75, 0x10, 0x95, 0x02, 0x91, 0x02,  // 2 x 16 output
      0xB4,                    // pop
      0x81, 0x02,              // 4 x 8 input
  };
  const HidCaps caps = Parse(d);
  EXPECT_EQ(caps.outputLength, 5);
  EXPECT_EQ(caps.inputLength, 5);
}

TEST(HidDescriptor, LongItemsAreSkippedAndTruncationStopsTheParse) {
  const std::vector<uint8_t> withLong = {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02};
  EXPECT_EQ(Parse(withLong).inputLength, 3);
  const std::vector<uint8_t> truncated = {0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0x96, 0x01};
  EXPECT_EQ(Parse(truncated).inputLength, 3);
  const std::vector<uint8_t> longTail = {0x75, 0x08, 0x95, 0x01, 0x91, 0x02, 0xFE};
  EXPECT_EQ(Parse(longTail).outputLength, 2);
}

TEST(HidDevicePath, CarriesTheIdsAsTheTerminalRulesExpect) {
  const std::string path = platform::hid::MakeHidDevicePath(0x0483, 0xB110, "/dev/hidraw3");
  EXPECT_EQ(path, "hid:vid_0483&pid_b110:/dev/hidraw3");
  uint16_t vid = 0;
  uint16_t pid = 0;
  std::string node;
  ASSERT_TRUE(platform::hid::ParseHidDevicePath(path, vid, pid, node));
  EXPECT_EQ(vid, 0x0483);
  EXPECT_EQ(pid, 0xB110);
  EXPECT_EQ(node, "/dev/hidraw3");
  for (const char* bad : {"", "/dev/hidraw3", "hid:vid_0483&pid_b110:", "hid:vid_0483&pid_B110:/dev/hidraw3",
                          "hid:vid_483&pid_b110:/dev/hidraw3", "hid:vid_0483-pid_b110:/dev/hidraw3"})
    EXPECT_FALSE(platform::hid::ParseHidDevicePath(bad, vid, pid, node)) << bad;
}

TEST(HidDevicePath, AcceptsOnlyHidrawNodes) {
  EXPECT_TRUE(platform::hid::IsHidrawNode("/dev/hidraw0"));
  EXPECT_TRUE(platform::hid::IsHidrawNode("/dev/hidraw12"));
  for (const char* bad : {"/dev/hidraw", "/dev/hidraw1/../sda", "/dev/sda", "dev/hidraw1", "/dev/hidraw1 "})
    EXPECT_FALSE(platform::hid::IsHidrawNode(bad)) << bad;
}

}  // namespace
