#pragma once
// Device events as udev's daemon hands them to its listeners, without any
// hardware: libudev-format messages multicast to udev's netlink group from a
// socket in a private network namespace. A libudev monitor opened inside
// Within() hears them through the whole real path (the kernel's socket filter
// that libudev installs, libudev's parsing and matching); nothing else on
// the machine does. Making the namespace and moving between it and the
// process's own take privileges (support/OwnNamespaces.h): root's, or a
// normal user's in the user namespace of the program's own.
//
//   testing_support::UeventSource plug;
//   if (!plug.Error().empty()) GTEST_SKIP() << plug.Error();
//   plug.Within([&] { monitor = std::make_unique<platform::DeviceArrivalMonitor>(); });
//   plug.Send({"add", "hidraw", nullptr, "/devices/virtual/hidraw/hidraw4"});
#include <functional>
#include <string>

namespace testing_support {

class UeventSource {
 public:
  struct Event {
    const char* action;
    const char* subsystem;
    const char* devtype;  // nullptr: the device has none
    const char* devpath;
  };

  // Makes the namespace and the sending socket; the calling thread stays in
  // its own namespace.
  UeventSource();
  ~UeventSource();
  UeventSource(const UeventSource&) = delete;
  UeventSource& operator=(const UeventSource&) = delete;

  // Why no events can be delivered here (the kernel refuses the privileges,
  // or no udev for libudev's monitor to listen to); empty when they can.
  const std::string& Error() const { return error_; }

  // Runs `open` with the calling thread in the private namespace: the
  // sockets it makes (a libudev monitor's) belong there for their lifetime.
  void Within(const std::function<void()>& open);

  // Sends one event; when it returns true the event waits on every monitor
  // of the namespace that it passes (delivery is synchronous).
  bool Send(const Event& event);

 private:
  std::string error_;
  int namespace_ = -1;
  int socket_ = -1;
  unsigned sequence_ = 0;
};

}  // namespace testing_support
