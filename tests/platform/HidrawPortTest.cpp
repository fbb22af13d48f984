#include <gtest/gtest.h>

#include "platform/hid/HidrawPort.h"

namespace {

// The node comes from the device path: only hidraw nodes are ever opened.
TEST(HidrawPort, OpensNothingButAHidrawNode) {
  platform::hid::HidrawPort port;
  for (const char* path : {"hid:vid_ff00&pid_0001:/dev/null", "hid:vid_ff00&pid_0001:/etc/passwd",
                           "hid:vid_ff00&pid_0001:/dev/hidraw0/../../dev/null", "/dev/hidraw0",
                           "hid:vid_ff00&pid_0001:/dev/hidraw4095"})
    EXPECT_EQ(port.Open(path), -1) << path;
  uint8_t buffer[65] = {};
  std::size_t received = 0;
  EXPECT_NE(port.Read(buffer, sizeof buffer, std::chrono::milliseconds(1), received), 0);
  EXPECT_NE(port.Write(buffer, sizeof buffer, std::chrono::milliseconds(1)), 0);
}

}  // namespace
