#pragma once
// A private pcscd for tests: its own reader.conf of vpcd readers, its own
// mount namespace with a tmpfs on /run (so its fixed socket folder /run/pcscd
// is a folder of ours and the machine's /run is not touched), its own process
// id to stop it by. Without root the daemon runs as root of a user namespace
// of its own. The client library of this process is pointed at that socket
// through PCSCLITE_CSOCK_NAME, which it reads once: the socket path is the
// same for every instance of one process.
//
// The daemon gets SIGKILL when the thread that started it dies, so a crashed
// test leaves no pcscd behind.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim {

// Waits (real time, at most `limit`) until the pcscd this process talks to
// sees a card in the named slot, or sees none when `present` is false.
bool WaitForPcscCard(const std::string& reader, bool present, std::chrono::milliseconds limit);

class NamespacedChild;

class PcscdInstance {
 public:
  // Why no private pcscd can run on this machine, "" when it can: pcscd or
  // vpcd missing, or the kernel refusing the namespaces (the text then holds
  // "namespace" and the setting that allows them). Tried once per process.
  static std::string Unavailable();

  // One vpcd reader of two slots, named name + " 00 00" and name + " 00 01".
  // (vpcd keeps its slots in one table: a second reader of the same daemon
  // would take over the first one's slots.)
  explicit PcscdInstance(std::string friendlyName);
  ~PcscdInstance();
  PcscdInstance(const PcscdInstance&) = delete;
  PcscdInstance& operator=(const PcscdInstance&) = delete;

  // Starts the daemon and waits (real time, at most `limit`) until it lists
  // every slot. On failure `error` says why and nothing is left running; it
  // holds "namespace" only when the kernel refused one.
  bool Start(std::chrono::milliseconds limit, std::string& error);
  // Stops the daemon by its pid; also when it was never started.
  void Stop();

  // Waits (real time, at most `limit`) until the daemon sees a card in the
  // named slot, or sees none when `present` is false.
  bool WaitForCard(const std::string& reader, bool present, std::chrono::milliseconds limit) const {
    return WaitForPcscCard(reader, present, limit);
  }

  // The TCP port vpcd listens on for a slot (0 or 1).
  uint16_t Port(int slot) const;
  // The slots as the daemon listed them at start.
  const std::vector<std::string>& Readers() const { return readers_; }
  pid_t Pid() const { return pid_; }
  // The daemon's own output.
  std::string Log() const;

 private:
  bool PickPort();
  bool WriteConfig(std::string& error) const;

  std::string name_;
  uint16_t port_ = 0;
  std::string folder_;
  pid_t pid_ = -1;
  std::unique_ptr<NamespacedChild> daemon_;
  std::vector<std::string> readers_;
};

}  // namespace sim
