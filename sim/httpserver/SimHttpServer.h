#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the simulated peers: one thread
// accepts, one thread per connection answers, one request per connection
// ("Connection: close"). The handler decides the reply and how it is
// delivered, so a peer can cut a reply short or stall on purpose. With a TLS
// identity it speaks https instead.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct ssl_ctx_st;

namespace sim {

struct SimTlsIdentity;

struct SimHttpRequest {
  std::string method;
  std::string target;  // as sent, query included
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
  std::string body;
  // When the whole request had come.
  std::chrono::steady_clock::time_point received{};

  // The first header of that name (names compare without case).
  std::optional<std::string> Header(const std::string& name) const;
  // `target` up to any "?".
  std::string Path() const;
};

struct SimHttpReply {
  enum class Delivery {
    Whole,  // status line, headers, the whole body
    Cut,    // announces the whole body, sends `sentBytes` of it, closes
    Stall,  // announces the whole body, sends `sentBytes` of it, then nothing
            // until the client hangs up or the server stops
    Raw,    // `body` is sent as the whole response, then the connection closes
  };

  int status = 200;
  std::string contentType = "text/xml";
  std::string body;
  Delivery delivery = Delivery::Whole;
  std::size_t sentBytes = 0;
  // For a HEAD reply: the length announced without a body.
  bool headOnly = false;
};

class SimHttpServer {
 public:
  using Handler = std::function<SimHttpReply(const SimHttpRequest&)>;

  // Listens on 127.0.0.1 at `port` (0: a free one), with TLS when `tls` is
  // given (it is copied). Throws std::runtime_error when it cannot. The
  // handler runs on the connection threads, several at once.
  explicit SimHttpServer(Handler handler, std::uint16_t port = 0, const SimTlsIdentity* tls = nullptr);
  // Stops and joins every thread; connections still open are closed.
  ~SimHttpServer();
  SimHttpServer(const SimHttpServer&) = delete;
  SimHttpServer& operator=(const SimHttpServer&) = delete;

  std::uint16_t Port() const { return port_; }
  // Every request received so far, in arrival order.
  std::vector<SimHttpRequest> Requests() const;
  // The time spent in the handler (for benchmarks), in all since the start.
  std::chrono::nanoseconds AnswerTime() const;
  // Closes the listening socket and every connection, joins every thread.
  void Stop();

 private:
  struct Connection {
    std::thread thread;
    bool done = false;  // guarded by mutex_
  };

  void AcceptLoop();
  void Serve(int socket);
  bool WaitReadable(int socket) const;

  Handler handler_;
  ssl_ctx_st* tls_ = nullptr;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::list<Connection> connections_;
  std::vector<SimHttpRequest> requests_;
  std::chrono::nanoseconds answerTime_{0};  // guarded by mutex_
};

}  // namespace sim
