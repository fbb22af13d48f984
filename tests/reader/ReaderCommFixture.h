#pragma once
// A reader device on the in-process simulated terminal, with the fake clock
// installed (sleeps are recorded and take no time; the caller's waits for the
// worker are real and set per test).
#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "SimBackend.h"
#include "TerminalSim.h"
#include "support/FakeTime.h"
#include "terminal/ReaderComm.h"

namespace reader_test {

using namespace std::chrono_literals;

constexpr const char* kPcscName = "Tarvo THK20F07AC USB CCID 00 00";
constexpr const char* kChunkedPath = "hid:vid_ff00&pid_0001:/dev/hidraw0";
constexpr const char* kFramedPath = "hid:vid_0483&pid_b110:/dev/hidraw1";

// Time-outs short enough for tests that let them pass.
inline ReaderConfig ShortTimeouts() {
  ReaderConfig config = HttpReaderConfig();
  config.timeouts.connect = 300ms;
  config.timeouts.exchange = 300ms;
  config.timeouts.workerStop = 300ms;
  return config;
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
    for (int i = 0; i < 400; ++i) {
      if (backend->Calls().disconnects >= count) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  testing_support::FakeTime time;
  std::shared_ptr<sim::TerminalSim> terminal;
  std::shared_ptr<sim::SimBackend> backend;
};

}  // namespace reader_test
