/*
 * Carries out the port's operations on a hidraw node through poll, read, write and ioctl. Open
 * parses the path, checks the node's ids against it and fills `caps_` from the report descriptor,
 * which Read later needs to place the report id. Read and Write first wait for readiness, while
 * the feature calls go straight to ioctl. Close brings the object back to its unopened state, in
 * which transfers give kHidFailure.
 */
#include "platform/hid/HidrawPort.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/hid/HidDescriptor.h"
#include "platform/hid/HidDevicePath.h"

namespace platform::hid {
namespace {

int32_t FromErrno(int error) {
  switch (error) {
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN:
    case EPIPE: return kHidDeviceGone;
    case EAGAIN: return kHidTimeout;
    default: return kHidFailure;
  }
}

}  // namespace

HidrawPort::~HidrawPort() { Close(); }

int32_t HidrawPort::Open(const std::string& devicePath) {
  Close();
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string node;
  if (!ParseHidDevicePath(devicePath, vendorId, productId, node) || !IsHidrawNode(node)) return -1;
  // O_NONBLOCK leaves the waiting to poll(), so that a read or write after it does not block past
  // the time-out.
  const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  hidraw_devinfo info{};
  int descriptorSize = 0;
  // The kernel's id fields are signed 16-bit, so an id such as 0xFF00 would compare as negative
  // without the casts. Node numbers can be reused by another device, hence the comparison with the
  // ids of the path.
  bool ok = ::ioctl(fd, HIDIOCGRAWINFO, &info) == 0 && static_cast<uint16_t>(info.vendor) == vendorId &&
            static_cast<uint16_t>(info.product) == productId && ::ioctl(fd, HIDIOCGRDESCSIZE, &descriptorSize) == 0 &&
            descriptorSize > 0 && descriptorSize <= HID_MAX_DESCRIPTOR_SIZE;
  if (ok) {
    hidraw_report_descriptor descriptor{};
    // The kernel reads `size` to know how many descriptor bytes to copy, so it must be set before
    // the call.
    descriptor.size = static_cast<uint32_t>(descriptorSize);
    ok = ::ioctl(fd, HIDIOCGRDESC, &descriptor) == 0;
    if (ok) caps_ = ParseReportDescriptor(descriptor.value, descriptor.size);
  }
  if (!ok) {
    ::close(fd);
    return -1;
  }
  // `fd_` is set only after every check has passed; the failure path above closes the local
  // descriptor itself.
  fd_ = fd;
  return 0;
}

int32_t HidrawPort::Wait(short events, std::chrono::milliseconds timeout) {
  pollfd p{fd_, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (n > 0) {
      // Error bits are tested before success, because poll() also returns a positive count for a
      // device that has gone.
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return kHidDeviceGone;
      return 0;
    }
    if (n == 0) return kHidTimeout;
    if (errno != EINTR) return FromErrno(errno);
  }
}

int32_t HidrawPort::Write(const uint8_t* report, std::size_t length, std::chrono::milliseconds timeout) {
  if (fd_ < 0 || length == 0) return kHidFailure;
  // The first byte is the report id; hidraw drops a 0 for unnumbered devices.
  if (const int32_t waited = Wait(POLLOUT, timeout); waited != 0) return waited;
  const ssize_t n = ::write(fd_, report, length);
  if (n < 0) return FromErrno(errno);
  return static_cast<std::size_t>(n) == length ? 0 : kHidFailure;
}

int32_t HidrawPort::Read(uint8_t* buffer, std::size_t length, std::chrono::milliseconds timeout,
                         std::size_t& received) {
  received = 0;
  // Two bytes are the least that hold an id and one byte of data; this also keeps `length -
  // offset` above zero.
  if (fd_ < 0 || length < 2) return kHidFailure;
  if (const int32_t waited = Wait(POLLIN, timeout); waited != 0) return waited;
  // For unnumbered reports the data goes in one byte further on, leaving room for the 0 id. With a
  // 65-byte buffer, a 64-byte report fills bytes 1 to 64 and `received` becomes 65.
  const std::size_t offset = caps_.numberedReports ? 0 : 1;
  const ssize_t n = ::read(fd_, buffer + offset, length - offset);
  if (n < 0) return FromErrno(errno);
  if (offset == 1) buffer[0] = 0;
  received = static_cast<std::size_t>(n) + offset;
  return 0;
}

int32_t HidrawPort::SetFeature(const uint8_t* report, std::size_t length) {
  if (fd_ < 0 || length == 0) return kHidFailure;
  // The ioctl takes a writable buffer, while the caller's report is const.
  std::vector<uint8_t> copy(report, report + length);
  if (::ioctl(fd_, HIDIOCSFEATURE(length), copy.data()) < 0) return FromErrno(errno);
  return 0;
}

int32_t HidrawPort::GetFeature(uint8_t* buffer, std::size_t length) {
  if (fd_ < 0 || length == 0) return kHidFailure;
  // hidraw returns the report with its id in front, as the port's callers expect.
  if (::ioctl(fd_, HIDIOCGFEATURE(length), buffer) < 0) return FromErrno(errno);
  return 0;
}

void HidrawPort::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  caps_ = HidCaps{};
}

}  // namespace platform::hid
