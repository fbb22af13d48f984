#pragma once
// A reader device on the in-process simulated terminal, with the fake clock
// installed (sleeps are recorded and take no time; the caller's waits for the
// worker are real and set per test).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <numeric>
#include <thread>

#include "SimBackend.h"
#include "TerminalSim.h"
#include "support/FakeTime.h"
#include "terminal/ReaderComm.h"

namespace reader_test {

using namespace std::chrono_literals;

constexpr const char* kPcscName = "Tarvo THK20F07AC USB CCID 00 00";
constexpr const char* kChunkedPath = "hid:vid_ff00&pid_0001:/dev/hidraw0";
constexpr const char* kFramedPath = "hid:vid_0483&pid_b110:/dev/hidraw1";

// Time-outs short enough for tests that let them pass, yet long enough that
// the calls expected to succeed meet them on a loaded machine.
inline ReaderConfig ShortTimeouts() {
  ReaderConfig config = HttpReaderConfig();
  config.timeouts.connect = 2s;
  config.timeouts.exchange = 2s;
  config.timeouts.workerStop = 2s;
  return config;
}

// Waits (real time, up to 10 s) until `done` holds.
template <typename Done>
bool Eventually(Done done) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

inline std::chrono::milliseconds TotalSleep(const std::vector<std::chrono::milliseconds>& sleeps) {
  return std::accumulate(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(0));
}

class ReaderCommTest : public ::testing::Test {
 protected:
  explicit ReaderCommTest(sim::FakeHidPort::Framing framing = sim::FakeHidPort::Framing::Chunked,
                          platform::hid::HidCaps caps = sim::SimBackend::DefaultChunkedCaps())
      : terminal(std::make_shared<sim::TerminalSim>()),
        backend(std::make_shared<sim::SimBackend>(terminal, framing, caps)) {}

  // Releases any hang so that abandoned workers can end before the next test.
  void TearDown() override { terminal->Shutdown(); }

  std::unique_ptr<ReaderComm> MakeReader(ReaderConfig config = HttpReaderConfig(),
                                         ReaderComm::ThreadStarter starter = nullptr) {
    return std::make_unique<ReaderComm>(std::move(config), backend, std::move(starter));
  }

  // Waits (real time, bounded) until the backend saw `count` card releases.
  bool WaitForDisconnects(int count) {
    return Eventually([&] { return backend->Calls().disconnects >= count; });
  }

  testing_support::FakeTime time;
  std::shared_ptr<sim::TerminalSim> terminal;
  std::shared_ptr<sim::SimBackend> backend;
};

}  // namespace reader_test
