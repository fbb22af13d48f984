#pragma once
// A raw network printer (AppSocket, as CUPS's socket:// backend speaks it)
// on 127.0.0.1: it keeps every byte of each connection as one print job.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class RawPrinterSim {
 public:
  // Listens on 127.0.0.1, port 0. Throws std::runtime_error when it cannot.
  RawPrinterSim();
  // Stops listening and joins its thread.
  ~RawPrinterSim();
  RawPrinterSim(const RawPrinterSim&) = delete;
  RawPrinterSim& operator=(const RawPrinterSim&) = delete;

  // "socket://127.0.0.1:<port>", the device of a CUPS queue.
  std::string DeviceUri() const;
  // Waits until `count` jobs have ended or `limit` passed; returns the jobs
  // received so far.
  std::vector<std::string> WaitForJobs(std::size_t count, std::chrono::milliseconds limit);

 private:
  void Serve();

  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> jobs_;
  std::thread thread_;
};

}  // namespace sim
