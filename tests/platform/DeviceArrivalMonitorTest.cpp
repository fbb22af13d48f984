#include <gtest/gtest.h>
#include <poll.h>

#include "platform/udev/DeviceArrivalMonitor.h"

namespace {

// No device is plugged in here: the monitor (with or without udev) must not
// block and must report nothing.
TEST(DeviceArrivalMonitor, ReportsNothingWithoutArrivalsAndNeverBlocks) {
  platform::DeviceArrivalMonitor monitor;
  if (!monitor.Valid()) {
    // What the window is left with: nothing to watch, nothing to read.
    EXPECT_EQ(monitor.Fd(), -1);
    EXPECT_EQ(monitor.ReadArrivals(), 0);
    GTEST_SKIP() << "udev's monitor cannot be opened here: only the fallback without it was checked";
  }
  ASSERT_GE(monitor.Fd(), 0);
  pollfd waiting{monitor.Fd(), POLLIN, 0};
  ::poll(&waiting, 1, 0);
  EXPECT_GE(monitor.ReadArrivals(), 0);
  EXPECT_EQ(monitor.ReadArrivals(), 0);  // everything was read
}

}  // namespace
