#pragma once
// A non-blocking IPv4 TCP socket over POSIX sockets, in place of Windows
// Sockets. Every call returns at once or after at most the `slice` it is
// given, so callers keep their own deadlines (on the clock seam) and can give
// up between slices. Sends never raise SIGPIPE; a refused connect is told
// apart from other failures.
//
// One object is used by one thread at a time; the caller locks.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::net {

enum class IoResult {
  Done,        // the step completed (connected, bytes moved, ready)
  WouldBlock,  // nothing yet; try again after waiting
  Closed,      // the peer closed the connection
  Refused,     // the peer refused the connection
  Failed,      // any other failure (see LastError)
};

class TcpSocket {
 public:
  TcpSocket() = default;
  ~TcpSocket();
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // errno of the last failing call; 0 after a success.
  int LastError() const { return error_; }
  void Close();

  // Resolves `host` (a name gives its first IPv4 address, else it must be a
  // dotted address) and starts a non-blocking connect, closing any earlier
  // connection first. Done: connected; WouldBlock: in progress, finish with
  // FinishConnect; Refused or Failed: nothing is open.
  IoResult StartConnect(const std::string& host, std::uint16_t port);
  // Waits up to `slice` for a started connect. Done: connected; WouldBlock:
  // still in progress; Refused or Failed: the socket is closed.
  IoResult FinishConnect(std::chrono::milliseconds slice);

  // Sends what the socket takes now; `sent` gets the count. Done when some
  // bytes went, WouldBlock when none could, Closed when the peer is gone.
  IoResult SendSome(std::string_view bytes, std::size_t& sent);
  // Appends at most `max` bytes that have arrived. Done when some bytes came,
  // WouldBlock when none are there, Closed when the peer closed.
  IoResult ReceiveSome(std::string& out, std::size_t max);

  // Wait up to `slice` until the socket is readable or writable: Done when it
  // is, WouldBlock when the slice passed, Failed on an error of the wait.
  IoResult WaitReadable(std::chrono::milliseconds slice);
  IoResult WaitWritable(std::chrono::milliseconds slice);

  // For a listener that hands over an accepted descriptor.
  static TcpSocket Adopt(int fd);

 private:
  IoResult Wait(short events, std::chrono::milliseconds slice);
  IoResult Fail(int error);

  int fd_ = -1;
  int error_ = 0;
};

}  // namespace platform::net
