#include "support/UeventSource.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <mntent.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

#include "support/OwnNamespaces.h"

namespace testing_support {
namespace {

// udev's group of the uevent netlink family (the kernel's own is 1).
constexpr uint32_t kUdevGroup = 2;
constexpr uint32_t kUdevMagic = 0xfeedcafe;

// The header udevd puts in front of a device's properties.
struct UdevHeader {
  char prefix[8];
  uint32_t magic;
  uint32_t headerSize;
  uint32_t propertiesOffset;
  uint32_t propertiesLength;
  uint32_t subsystemHash;
  uint32_t devtypeHash;
  uint32_t tagBloomHigh;
  uint32_t tagBloomLow;
};

// MurmurHash2 with seed 0: what the socket filter of a libudev monitor
// compares the subsystem and the device type by.
uint32_t FilterHash(const char* text) {
  constexpr uint32_t m = 0x5bd1e995;
  std::size_t length = std::strlen(text);
  const auto* data = reinterpret_cast<const unsigned char*>(text);
  uint32_t h = static_cast<uint32_t>(length);
  for (; length >= 4; data += 4, length -= 4) {
    uint32_t k;
    std::memcpy(&k, data, 4);
    k *= m;
    k ^= k >> 24;
    k *= m;
    h = h * m ^ k;
  }
  switch (length) {
    case 3: h ^= static_cast<uint32_t>(data[2]) << 16; [[fallthrough]];
    case 2: h ^= static_cast<uint32_t>(data[1]) << 8; [[fallthrough]];
    case 1: h ^= data[0]; h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

// libudev's monitor joins udev's group only where udev runs or /dev is a
// devtmpfs; elsewhere it hears nothing by design.
bool UdevGroupHeard() {
  if (::access("/run/udev/control", F_OK) == 0) return true;
  bool devtmpfs = false;
  if (FILE* mounts = ::setmntent("/proc/self/mounts", "r")) {
    while (const mntent* entry = ::getmntent(mounts))
      if (std::strcmp(entry->mnt_dir, "/dev") == 0) devtmpfs = std::strcmp(entry->mnt_type, "devtmpfs") == 0;
    ::endmntent(mounts);
  }
  return devtmpfs;
}

std::string Failed(const char* call) { return std::string(call) + ": " + std::strerror(errno); }

}  // namespace

UeventSource::UeventSource() {
  if (!UdevGroupHeard()) {
    error_ = "neither udev runs nor is /dev a devtmpfs: libudev's monitor listens to nothing here";
    return;
  }
  error_ = PrivilegesUnavailable();
  if (!error_.empty()) return;
  // Namespaces belong to threads: a thread of its own enters the new one, so
  // the caller's stays as it was.
  std::thread([this] {
    const RaisedCapabilities raised;
    if (!raised.Error().empty()) {
      error_ = raised.Error();
      return;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
      error_ = Failed("a private network namespace (unshare)");
      return;
    }
    namespace_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (namespace_ < 0) {
      error_ = Failed("open /proc/thread-self/ns/net");
      return;
    }
    socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    sockaddr_nl self{};
    self.nl_family = AF_NETLINK;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0)
      error_ = Failed("a uevent netlink socket");
  }).join();
}

UeventSource::~UeventSource() {
  if (socket_ >= 0) ::close(socket_);
  if (namespace_ >= 0) ::close(namespace_);
}

void UeventSource::Within(const std::function<void()>& open) {
  ASSERT_TRUE(error_.empty()) << error_;
  const int own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(own, 0) << Failed("open /proc/thread-self/ns/net");
  // The thread's capabilities are raised for the moves alone: `open` runs
  // as the program would.
  bool entered;
  {
    const RaisedCapabilities raised;
    entered = raised.Error().empty() && ::setns(namespace_, CLONE_NEWNET) == 0;
    if (!entered) ADD_FAILURE() << (raised.Error().empty() ? Failed("setns into the private namespace") : raised.Error());
  }
  if (!entered) {
    ::close(own);
    return;
  }
  struct Return {
    int own;
    ~Return() {
      const RaisedCapabilities raised;
      if (::setns(own, CLONE_NEWNET) != 0)
        ADD_FAILURE() << (raised.Error().empty() ? Failed("setns back") : raised.Error());
      ::close(own);
    }
  } back{own};
  open();
}

bool UeventSource::Send(const Event& event) {
  if (!error_.empty()) return false;
  std::string properties;
  const auto add = [&properties](const char* key, const std::string& value) {
    properties += key;
    properties += '=';
    properties += value;
    properties += '\0';
  };
  add("ACTION", event.action);
  add("DEVPATH", event.devpath);
  add("SUBSYSTEM", event.subsystem);
  if (event.devtype != nullptr) add("DEVTYPE", event.devtype);
  add("SEQNUM", std::to_string(++sequence_));

  UdevHeader header{};
  std::memcpy(header.prefix, "libudev", 8);
  header.magic = htonl(kUdevMagic);
  header.headerSize = sizeof header;
  header.propertiesOffset = sizeof header;
  header.propertiesLength = static_cast<uint32_t>(properties.size());
  header.subsystemHash = htonl(FilterHash(event.subsystem));
  if (event.devtype != nullptr) header.devtypeHash = htonl(FilterHash(event.devtype));
  std::string message(reinterpret_cast<const char*>(&header), sizeof header);
  message += properties;

  sockaddr_nl group{};
  group.nl_family = AF_NETLINK;
  group.nl_groups = kUdevGroup;
  // Only a sender with CAP_NET_ADMIN over the namespace may multicast there.
  const RaisedCapabilities raised;
  return ::sendto(socket_, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group) ==
         static_cast<ssize_t>(message.size());
}

}  // namespace testing_support
