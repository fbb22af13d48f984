#pragma once
// The control's terminal on the in-process simulated terminal: the devices
// present, the smart-card service, the clock (sleeps take no time), and the
// control's settings from a test application folder's sample settings. The
// terminal is installed as the control's.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Ambrix/ControlGlobals.h"
#include "Ambrix/ControlSettings.h"
#include "Ambrix/PosTerminal.h"
#include "CardKeys.h"
#include "SimBackend.h"
#include "SimDeviceList.h"
#include "SyntheticFirmware.h"
#include "TerminalSim.h"
#include "platform/settings/OperatorSettings.h"
#include "support/FakeServiceControl.h"
#include "support/FakeTime.h"
#include "support/TestAppFolder.h"

namespace ambrix_test {

class ControlTerminalFixture : public ::testing::Test {
 protected:
  static constexpr const char* kReaderName = "Tarvo THK20F07AC USB CCID 00 00";

  ControlTerminalFixture() {
    service.state = testing_support::FakeServiceControl::State::Running;
    platform::service::InstallServiceControl(&service);
    ambrix::LoadControlSettings(settings);
    ambrix::ResetControlGlobals(ambrix::CurrentSettings());
    devices.AddReader(kReaderName);
  }

  ~ControlTerminalFixture() override {
    ambrix::InstallPosTerminal(nullptr);
    terminal.reset();
    platform::service::InstallServiceControl(nullptr);
    ambrix::LoadControlSettings(platform::OperatorSettings{});
  }

  // Releases hangs and waits until every reader worker, abandoned ones
  // included, has let go of the simulated devices.
  void TearDown() override {
    sim->Shutdown();
    ambrix::InstallPosTerminal(nullptr);
    terminal.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (backend.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(backend.use_count(), 1) << "a reader worker still runs";
  }

  ambrix::PosTerminal& MakeTerminal() {
    ambrix::PosTerminalDevices setup;
    setup.config = Timeouts();
    setup.backend = backend;
    setup.enumerator = &devices;
    terminal = std::make_unique<ambrix::PosTerminal>(setup, ambrix::CurrentSettings().terminalRecord);
    ambrix::InstallPosTerminal(terminal.get());
    return *terminal;
  }

  // Short enough that a hang costs a test one second, long enough for a
  // sanitizer build.
  static ReaderConfig Timeouts() {
    ReaderConfig config = ambrix::ControlReaderConfig();
    config.timeouts.connect = std::chrono::milliseconds(1000);
    config.timeouts.exchange = std::chrono::milliseconds(1000);
    config.timeouts.workerStop = std::chrono::milliseconds(500);
    return config;
  }

  // The commands the terminal received since the last call.
  std::vector<std::string> Sent() {
    std::vector<std::string> commands = sim->Commands();
    sim->ClearCommands();
    return commands;
  }

  // The sample settings, the result file's folder inside the test's folder.
  static platform::OperatorSettings SettingsIn(const testing_support::TestAppFolder& folder) {
    sim::AppendOperatorSettings(folder / "operator.xml",
                                "<AmbrixResultFolder>" + (folder / "state").string() + "</AmbrixResultFolder>");
    return platform::OperatorSettings::Load(folder / "operator.xml");
  }

  std::string SampleRecord() const { return settings.GetOr("AmbrixTerminalRecord", ""); }

  testing_support::FakeTime time;
  testing_support::TestAppFolder folder;
  platform::OperatorSettings settings = SettingsIn(folder);
  sim::CardKeys keys = sim::CardKeys::FromSettings(settings);
  testing_support::FakeServiceControl service;
  std::shared_ptr<sim::TerminalSim> sim = std::make_shared<sim::TerminalSim>();
  std::shared_ptr<sim::SimBackend> backend = std::make_shared<sim::SimBackend>(sim);
  sim::SimDeviceList devices;
  std::unique_ptr<ambrix::PosTerminal> terminal;
};

}  // namespace ambrix_test
