#include <gtest/gtest.h>
#include <poll.h>

#include <memory>

#include "platform/udev/DeviceArrivalMonitor.h"
#include "support/UeventSource.h"

namespace {

using testing_support::UeventSource;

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

// A monitor that hears the events of a private source, as udev's daemon
// would send them after a device was plugged in or pulled out.
class DeviceArrivalEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!source_.Error().empty()) GTEST_SKIP() << source_.Error();
    source_.Within([this] { monitor_ = std::make_unique<platform::DeviceArrivalMonitor>(); });
    ASSERT_TRUE(monitor_ && monitor_->Valid());
  }

  UeventSource source_;
  std::unique_ptr<platform::DeviceArrivalMonitor> monitor_;
};

constexpr const char* kHidraw = "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:0483:B110.0004/hidraw/hidraw3";
constexpr const char* kUsbDevice = "/devices/pci0000:00/0000:00:14.0/usb1/1-2";
constexpr const char* kUsbInterface = "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0";

TEST_F(DeviceArrivalEvents, OnlyAnAddedHidrawNodeOrUsbDeviceIsAnArrival) {
  struct Case {
    UeventSource::Event event;
    int arrivals;
  };
  const Case cases[] = {
      {{"add", "hidraw", nullptr, kHidraw}, 1},
      {{"add", "usb", "usb_device", kUsbDevice}, 1},
      {{"remove", "hidraw", nullptr, kHidraw}, 0},
      {{"remove", "usb", "usb_device", kUsbDevice}, 0},
      {{"add", "usb", "usb_interface", kUsbInterface}, 0},  // each interface of the device that arrived
      {{"bind", "usb", "usb_device", kUsbDevice}, 0},       // the driver taking the device it arrived with
      {{"change", "hidraw", nullptr, kHidraw}, 0},
      {{"add", "input", nullptr, "/devices/virtual/input/input9"}, 0},
      {{"add", "hid", nullptr, "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:0483:B110.0004"}, 0},
  };
  for (const Case& c : cases) {
    const std::string what =
        std::string(c.event.action) + " " + c.event.subsystem + " " + (c.event.devtype ? c.event.devtype : "-");
    ASSERT_TRUE(source_.Send(c.event)) << what;
    EXPECT_EQ(monitor_->ReadArrivals(), c.arrivals) << what;
  }
  EXPECT_EQ(monitor_->ReadArrivals(), 0);
}

// One read takes the whole burst of a plug-in, however many events it has.
TEST_F(DeviceArrivalEvents, OneReadCountsEveryArrivalThatWaits) {
  ASSERT_TRUE(source_.Send({"add", "usb", "usb_device", kUsbDevice}));
  ASSERT_TRUE(source_.Send({"add", "usb", "usb_interface", kUsbInterface}));
  ASSERT_TRUE(source_.Send({"bind", "usb", "usb_device", kUsbDevice}));
  ASSERT_TRUE(source_.Send({"add", "hidraw", nullptr, kHidraw}));
  pollfd waiting{monitor_->Fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&waiting, 1, 0), 1) << "the monitor's descriptor shows that events wait";
  EXPECT_EQ(monitor_->ReadArrivals(), 2);
  EXPECT_EQ(::poll(&waiting, 1, 0), 0);
  EXPECT_EQ(monitor_->ReadArrivals(), 0);
}

}  // namespace
