#pragma once
// A terminal layer on the in-process simulated terminal: the devices present,
// the smart-card service, the clock (sleeps take no time and are recorded)
// and a test application folder whose settings name synthetic firmware. The
// terminal in update mode writes into a simulated flash. Suites that use it
// link TerminalSim.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "FirmwareFlashSim.h"
#include "FirmwareUpdateBackend.h"
#include "SimBackend.h"
#include "SimDeviceList.h"
#include "SyntheticFirmware.h"
#include "TerminalSim.h"
#include "platform/settings/OperatorSettings.h"
#include "support/FakeServiceControl.h"
#include "support/FakeTime.h"
#include "support/TestAppFolder.h"
#include "terminal/PosTerminal.h"

namespace testing_support {

class PosTerminalFixture : public ::testing::Test {
 protected:
  static constexpr const char* kReaderName = "Tarvo THK20F07AC USB CCID 00 00";
  static constexpr const char* kFm15160Name = "FMSH FM15160 00 00";

  PosTerminalFixture()
      : sim(std::make_shared<sim::TerminalSim>()),
        backend(std::make_shared<sim::SimBackend>(sim)),
        firmware(sim::SyntheticFirmware::Make(3)),
        flash(std::make_shared<sim::FirmwareFlashSim>(firmware.accessCode)),
        updating(std::make_shared<sim::FirmwareUpdateBackend>(backend, flash)) {
    service.state = FakeServiceControl::State::Running;
    platform::service::InstallServiceControl(&service);
    sim->SetUpdateHandler([flash = flash](const sim::Bytes& command) { return flash->Process(command); });
    firmwareSettings = firmware.WriteFiles(folder.Path());
  }

  ~PosTerminalFixture() override {
    InstallPosTerminal(nullptr);
    terminal.reset();
    platform::service::InstallServiceControl(nullptr);
  }

  // Releases hangs and waits until every terminal worker, abandoned ones
  // included, has let go of the devices: none may outlive the test (or the
  // process's static data).
  void TearDown() override {
    sim->Shutdown();
    InstallPosTerminal(nullptr);
    terminal.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (updating.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(updating.use_count(), 1) << "a terminal worker still runs";
  }

  // A terminal that waits for its firmware: the FM15160 by its reader name
  // (list B), or another chip by its ATR (list A).
  void UseTerminalWaitingForFirmware(bool fm15160) {
    devices.RemoveAll();
    devices.AddReader(fm15160 ? kFm15160Name : kReaderName);
    sim->SetUpdateMode(true, fm15160 ? sim::TerminalSim::UpdateLook::ReaderName
                                     : sim::TerminalSim::UpdateLook::AtrMarker);
  }

  // The terminal layer; `withFirmware` adds the synthetic firmware to the
  // sample settings. `extraSettings` go on top. It is installed as the
  // library's terminal.
  PosTerminal& MakeTerminal(bool withFirmware = true, const std::string& extraSettings = {}) {
    sim::AppendOperatorSettings(folder / "operator.xml", (withFirmware ? firmwareSettings : "") + extraSettings);
    PosTerminalDevices setup;
    setup.config = Timeouts();
    setup.backend = updating;
    setup.enumerator = &devices;
    terminal = std::make_unique<PosTerminal>(setup, platform::OperatorSettings::LoadFromApplicationFolder(),
                                             folder.Path());
    InstallPosTerminal(terminal.get());
    return *terminal;
  }

  // Short enough that a hang costs a test one second, long enough for a
  // sanitizer build.
  static ReaderConfig Timeouts() {
    ReaderConfig config = HttpReaderConfig();
    config.timeouts.connect = std::chrono::milliseconds(1000);
    config.timeouts.exchange = std::chrono::milliseconds(1000);
    config.timeouts.workerStop = std::chrono::milliseconds(500);
    return config;
  }

  FakeTime time;
  TestAppFolder folder;
  FakeServiceControl service;
  std::shared_ptr<sim::TerminalSim> sim;
  std::shared_ptr<sim::SimBackend> backend;
  sim::SyntheticFirmware firmware;
  std::shared_ptr<sim::FirmwareFlashSim> flash;
  std::shared_ptr<sim::FirmwareUpdateBackend> updating;
  sim::SimDeviceList devices;
  std::string firmwareSettings;
  std::unique_ptr<PosTerminal> terminal;
};

}  // namespace testing_support
