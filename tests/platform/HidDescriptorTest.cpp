#include <gtest/gtest.h>

#include <vector>

#include "platform/hid/HidDescriptor.h"
#include "platform/hid/HidDevicePath.h"

namespace {

using platform::hid::HidCaps;
using platform::hid::ParseReportDescriptor;

// One descriptor and the lengths it gives. Expected lengths are counted by
// hand: the largest report of a kind in bits, rounded up to bytes, plus one.
struct DescriptorRow {
  const char* name;
  std::vector<uint8_t> bytes;
  int input;
  int output;
  int feature;
  bool numbered;
};

const DescriptorRow kDescriptors[] = {
    {"vendor device with 64-byte reports",
     {
         0x06, 0x00, 0xFF,                                // usage page (vendor)
         0x09, 0x01, 0xA1, 0x01,                          // usage, collection (application)
         0x15, 0x00, 0x26, 0xFF, 0x00,                    // logical 0..255
         0x75, 0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02,  // 64 x 8 bits input
         0x95, 0x40, 0x09, 0x01, 0x91, 0x02,              // 64 x 8 bits output
         0xC0,
     },
     65, 65, 0, false},
    {"numbered reports count the largest of each kind",
     {
         0x85, 0x01, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02,  // id 1: 8 bytes in
         0x85, 0x02, 0x95, 0x10, 0x81, 0x02,              // id 2: 16 bytes in
         0x75, 0x01, 0x95, 0x05, 0x81, 0x02,              // id 2: + 5 bits in -> 17 bytes
         0x85, 0x03, 0x75, 0x08, 0x95, 0x20, 0xB1, 0x02,  // id 3: 32 bytes feature
     },
     18, 0, 33, true},
    {"push and pop restore the globals",
     {
         0x75, 0x08, 0x95, 0x04,              // 4 x 8
         0xA4,                                // push
         0x75, 0x10, 0x95, 0x02, 0x91, 0x02,  // 2 x 16 output
         0xB4,                                // pop
         0x81, 0x02,                          // 4 x 8 input
     },
     5, 5, 0, false},
    {"long items are skipped",
     {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02}, 3, 0, 0, false},
    {"a cut short item ends the parse", {0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0x96, 0x01}, 3, 0, 0, false},
    {"a cut long item ends the parse", {0x75, 0x08, 0x95, 0x01, 0x91, 0x02, 0xFE}, 0, 2, 0, false},
    // Found by fuzzing: sums that wrapped 64 bits came out as small lengths.
    {"two inputs of (2^32-1) x (2^31+1) bits saturate",  // wrapped to 2^32-2 bits: 536870913
     {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0x01, 0x00, 0x00, 0x80, 0x80, 0x80}, 0x7FFFFFFF, 0, 0, false},
    {"a sum one past 2^64 bits saturates",  // wrapped to 512 bits: 65, a plausible length
     {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02, 0x75, 0x02, 0x81, 0x02, 0x75, 0x01,
      0x96, 0x01, 0x02, 0x81, 0x02},
     0x7FFFFFFF, 0, 0, false},
    {"one report of 2^32-1 bytes saturates",  // 8 x (2^32-1) bits: fits 64 bits, not an int
     {0x75, 0x08, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x91, 0x02}, 0, 0x7FFFFFFF, 0, false},
    {"a length just below the saturated value",  // 8 x (2^31-3) bits + 1 byte of id
     {0x75, 0x08, 0x97, 0xFD, 0xFF, 0xFF, 0x7F, 0xB1, 0x02}, 0, 0, 0x7FFFFFFE, false},
};

TEST(HidDescriptor, ReportLengthsOfEachDescriptor) {
  for (const DescriptorRow& row : kDescriptors) {
    SCOPED_TRACE(row.name);
    const HidCaps caps = ParseReportDescriptor(row.bytes.data(), row.bytes.size());
    EXPECT_EQ(caps.inputLength, row.input);
    EXPECT_EQ(caps.outputLength, row.output);
    EXPECT_EQ(caps.featureLength, row.feature);
    EXPECT_EQ(caps.numberedReports, row.numbered);
  }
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
