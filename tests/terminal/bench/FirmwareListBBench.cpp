// Time of a list B upgrade over a framed HID terminal whose port carries one
// report per millisecond, against that floor (reports x 1 ms).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "FirmwareFlashSim.h"
#include "SimBackend.h"
#include "SimDeviceList.h"
#include "SyntheticFirmware.h"
#include "TerminalSim.h"
#include "platform/settings/OperatorSettings.h"
#include "support/FakeServiceControl.h"
#include "support/TestAppFolder.h"
#include "terminal/PosTerminal.h"

namespace {

using Clock = std::chrono::steady_clock;
// One constant drives both the wait in Slot and the floor_ms counter, so changing it keeps the
// measured time and its floor comparable.
constexpr auto kReportSlot = std::chrono::milliseconds(1);

// A HID port whose reports each take the next free 1 ms slot of the bus.
class SlowHidPort final : public platform::hid::IHidPort {
 public:
  SlowHidPort(std::unique_ptr<platform::hid::IHidPort> inner, std::shared_ptr<std::atomic<long>> reports)
      : inner_(std::move(inner)), reports_(std::move(reports)) {}

  // Open, Caps and Close go straight through without a slot, since only calls that move a report
  // take bus time.
  int32_t Open(const std::string& path) override { return inner_->Open(path); }
  platform::hid::HidCaps Caps() const override { return inner_->Caps(); }
  int32_t Write(const uint8_t* report, std::size_t length, std::chrono::milliseconds timeout) override {
    Slot();
    return inner_->Write(report, length, timeout);
  }
  int32_t Read(uint8_t* buffer, std::size_t length, std::chrono::milliseconds timeout,
               std::size_t& received) override {
    // The slot is taken before the inner read, so a read that ends without data still costs 1 ms
    // and counts as a report. The wait comes on top of the caller's timeout.
    Slot();
    return inner_->Read(buffer, length, timeout, received);
  }
  int32_t SetFeature(const uint8_t* report, std::size_t length) override {
    Slot();
    return inner_->SetFeature(report, length);
  }
  int32_t GetFeature(uint8_t* buffer, std::size_t length) override {
    Slot();
    return inner_->GetFeature(buffer, length);
  }
  void Close() override { inner_->Close(); }

 private:
  void Slot() {
    // Idle time is not saved up: after a slot ending at 10.0 ms, a call at 10.3 ms waits until
    // 11.3 ms, not 11.0. On the first call next_ is still the clock's epoch, so the current time
    // wins. The loop below yields instead of sleeping, because a sleep can overshoot a 1 ms slot
    // by a large share.
    next_ = std::max(next_, Clock::now()) + kReportSlot;
    while (Clock::now() < next_) std::this_thread::yield();
    ++*reports_;
  }

  std::unique_ptr<platform::hid::IHidPort> inner_;
  std::shared_ptr<std::atomic<long>> reports_;
  Clock::time_point next_{};
};

class SlowHidBackend final : public IDeviceBackend {
 public:
  SlowHidBackend(std::shared_ptr<IDeviceBackend> inner, std::shared_ptr<std::atomic<long>> reports)
      : inner_(std::move(inner)), reports_(std::move(reports)) {}
  std::unique_ptr<platform::pcsc::IPcscConnection> CreatePcscConnection() override {
    return inner_->CreatePcscConnection();
  }
  std::unique_ptr<platform::hid::IHidPort> CreateHidPort() override {
    // Each port starts its own slot timeline, but all add to the one shared counter, so the count
    // carries on across a reconnect.
    return std::make_unique<SlowHidPort>(inner_->CreateHidPort(), reports_);
  }

 private:
  std::shared_ptr<IDeviceBackend> inner_;
  std::shared_ptr<std::atomic<long>> reports_;
};

void ListBUpgradeOverHid(benchmark::State& state) {
  testing_support::TestAppFolder folder;
  testing_support::FakeServiceControl service;
  service.state = testing_support::FakeServiceControl::State::Running;
  platform::service::InstallServiceControl(&service);

  const sim::SyntheticFirmware firmware = sim::SyntheticFirmware::Make(1);
  sim::AppendOperatorSettings(folder / "operator.xml", firmware.WriteFiles(folder.Path()));
  auto terminal = std::make_shared<sim::TerminalSim>();
  auto reports = std::make_shared<std::atomic<long>>(0);
  auto hid = std::make_shared<sim::SimBackend>(terminal, sim::FakeHidPort::Framing::Framed,
                                               sim::FakeHidPort::FramedCaps());
  sim::SimDeviceList devices;
  devices.AddHid("hid:vid_0483&pid_b110:/dev/hidraw0", 0x0483, 0xB110, "TarvoREADER");
  PosTerminalDevices setup;
  setup.backend = std::make_shared<SlowHidBackend>(hid, reports);
  setup.enumerator = &devices;
  // The settings are loaded here, so operator.xml must already be written. The setup holds a plain
  // pointer to devices, which is declared earlier and so outlives pos.
  PosTerminal pos(setup, platform::OperatorSettings::LoadFromApplicationFolder(), folder.Path());

  long total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh simulator per iteration keeps one upgrade's progress out of the next. The handler's
    // captured shared_ptr keeps it alive for as long as the terminal holds the handler.
    auto flash = std::make_shared<sim::FirmwareFlashSim>(firmware.accessCode);
    terminal->SetUpdateMode(false);
    terminal->SetUpdateHandler([flash](const sim::Bytes& c) { return flash->Process(c); });
    pos.ClosePos();
    pos.ConnectPos();
    // Update mode goes on only after the reconnect, which therefore runs in normal mode. The
    // counter is cleared after that, leaving connection reports out of the total.
    terminal->SetUpdateMode(true);
    *reports = 0;
    state.ResumeTiming();

    const bool written = pos.WriteFirmwareListB();

    state.PauseTiming();
    if (!written || !flash->ListBComplete()) state.SkipWithError(("upgrade failed: " + flash->FirstError()).c_str());
    total += *reports;
    state.ResumeTiming();
  }
  const double perUpgrade = static_cast<double>(total) / static_cast<double>(state.iterations());
  state.counters["reports"] = perUpgrade;
  // With 10000 reports over 5 iterations, perUpgrade is 2000 and the floor is 2000 ms.
  state.counters["floor_ms"] = perUpgrade * std::chrono::duration<double, std::milli>(kReportSlot).count();
  // The installed pointer refers to a local object, so it is cleared before that object goes out
  // of scope.
  platform::service::InstallServiceControl(nullptr);
}

// Wall time is what the floor must be compared with, and both are in milliseconds.
BENCHMARK(ListBUpgradeOverHid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
