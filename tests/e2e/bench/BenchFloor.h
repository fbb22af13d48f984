#pragma once
// What a flow costs with no library work at all, measured in the same run as
// the flow: the same terminal commands sent with a bare PC/SC loop through
// the same pcscd and virtual card, bare exchanges with the same simulated
// servers, the durable writes of the result record, and the driver's own
// round trip for a member that does no I/O. A bare echo peer shows what a
// loopback exchange costs without a server's own work.
#include <chrono>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/Doorbell.h"

namespace bench {

using Seconds = std::chrono::duration<double>;

// A bare PC/SC client of one reader: per connect a context, the reader
// list (a client finds its terminal there), an exclusive connect, the card
// status (its ATR tells a terminal that waits for firmware), the commands,
// a disconnect and the context's release.
// Every call throws std::runtime_error when the stack refuses.
class BarePcsc {
 public:
  explicit BarePcsc(std::string reader) : reader_(std::move(reader)) {}
  ~BarePcsc();
  BarePcsc(const BarePcsc&) = delete;
  BarePcsc& operator=(const BarePcsc&) = delete;

  // Sends `commands` (hex) in `connects` connections, the commands spread
  // over them in order; the time it took (and the time of the transmits
  // alone into `transmits`).
  Seconds Run(const std::vector<std::string>& commands, std::size_t connects, Seconds* transmits = nullptr);

  // One connection at a time: the context up to the status, the commands,
  // the disconnect and the context's release.
  void Connect();
  void Send(const std::string& command);
  void Disconnect();
  bool Connected() const { return context_ != 0; }

 private:
  std::string reader_;
  long context_ = 0;
  long card_ = 0;
  unsigned long protocol_ = 0;
};

// A thread that runs what it is handed, one job at a time, with the
// hand-over the reader device makes between its caller and its worker.
class HandOverThread {
 public:
  HandOverThread();
  ~HandOverThread();
  HandOverThread(const HandOverThread&) = delete;
  HandOverThread& operator=(const HandOverThread&) = delete;

  // Runs `job` on the thread and returns once it has ended; what the job
  // threw is thrown here.
  void Run(const std::function<void()>& job);

 private:
  void Loop();

  platform::Doorbell work_;
  platform::Doorbell done_;
  const std::function<void()>* job_ = nullptr;
  std::exception_ptr error_;
  bool stop_ = false;
  std::thread thread_;
};

// What handing each of `commands` to a worker thread adds to sending them:
// over one connection to `reader`, the commands sent inline with the bare
// client, then each handed to a thread of its own and waited for, back to
// back; the difference of the two.
Seconds HandOverCost(const std::string& reader, const std::vector<std::string>& commands);

// A bare client of the simulated card front-end on 127.0.0.1: the shortest
// message it answers (a head that it refuses with a head of its own), over
// a connection kept until the next Connect or Close.
class BareFrontEnd {
 public:
  explicit BareFrontEnd(unsigned short port) : port_(port) {}
  ~BareFrontEnd() { Close(); }
  BareFrontEnd(const BareFrontEnd&) = delete;
  BareFrontEnd& operator=(const BareFrontEnd&) = delete;

  void Connect();
  void Exchange();
  void Close();

 private:
  unsigned short port_;
  int fd_ = -1;
};

// An echo peer on 127.0.0.1: each connection sends `request` bytes and gets
// `reply` bytes back.
class LoopbackPeer {
 public:
  LoopbackPeer();
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  // `count` exchanges, each on a connection of its own; the time they took.
  Seconds Exchange(std::size_t count, std::size_t request = 256, std::size_t reply = 512);

 private:
  void Serve();

  int listener_ = -1;
  unsigned short port_ = 0;
  std::thread thread_;
};

// Bare exchanges with a simulated HTTP server on 127.0.0.1: `count` requests
// of a small form to a path it does not serve, each on a connection of its
// own as the library's are.
Seconds HttpExchanges(unsigned short port, std::size_t count);

// `count` durable writes of `bytes` into `folder`, as the result record is
// written: a temporary file, flushed to disk, renamed over the target, the
// folder flushed.
Seconds DurableWrites(const std::filesystem::path& folder, std::size_t count, std::size_t bytes);

// The time to free `count` durable records of `bytes` in `folder` (written
// beforehand, untimed): what a record costs beyond its durable write when a
// newer one is renamed over it or it is removed once sent, both of which
// free it.
Seconds RecordFrees(const std::filesystem::path& folder, std::size_t count, std::size_t bytes);

// Median, minimum and maximum of a sample (all 0 when empty).
struct Spread {
  double median = 0;
  double min = 0;
  double max = 0;
};
Spread SpreadOf(std::vector<double> values);

}  // namespace bench
