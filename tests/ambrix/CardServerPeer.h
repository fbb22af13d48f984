#pragma once
// A card server for the connection tests: a real TCP listener on 127.0.0.1
// (port 0) whose every connection runs a handler of the test on a thread of
// its own, with the raw descriptor, so it can stall, cut, reset or trickle.
// Counts connections and keeps the requests.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ambrix_test {

class CardServerPeer {
 public:
  using Handler = std::function<void(int fd)>;

  explicit CardServerPeer(Handler handler);
  ~CardServerPeer();  // stops accepting, joins every handler
  CardServerPeer(const CardServerPeer&) = delete;
  CardServerPeer& operator=(const CardServerPeer&) = delete;

  std::uint16_t Port() const { return port_; }
  int Connections() const { return connections_; }
  // Requests in arrival order (as ReadFrame read them).
  std::vector<std::string> Requests() const;

  // Handler tools (blocking, each wait bounded by 10 s).
  // One framed request: "%04d" of its whole length, then the rest. "" when
  // the client closed or sent no frame.
  std::string ReadFrame(int fd);
  static bool WriteAll(int fd, const std::string& bytes);
  // Waits until the client closes its side (reading and dropping what comes).
  static void DrainUntilClosed(int fd);
  // Closes with a reset instead of an orderly close.
  static void Reset(int fd);

 private:
  void Accept();

  Handler handler_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::thread> handlers_;
  std::thread acceptor_;
};

// A framed text: "%04d" of its whole length, then the body.
std::string Frame(const std::string& body);

}  // namespace ambrix_test
