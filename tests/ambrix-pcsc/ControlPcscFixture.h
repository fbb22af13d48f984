#pragma once
// The control's terminal through pcsc-lite: a private pcscd, the simulated
// terminal as a vpcd virtual card (its pass-through answers carry its own
// header there), and the control's terminal on the system's devices. The
// control's settings come from the test's application folder, with the
// result file's folder inside it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Ambrix/ControlGlobals.h"
#include "Ambrix/ControlSettings.h"
#include "Ambrix/PosTerminal.h"
#include "CardKeys.h"
#include "CardServerSim.h"
#include "PcscdInstance.h"
#include "SyntheticFirmware.h"
#include "TerminalSim.h"
#include "VpcdCard.h"
#include "platform/pcsc/PcscLiteConnection.h"
#include "platform/settings/OperatorSettings.h"
#include "support/FakeServiceControl.h"
#include "support/TestAppFolder.h"

namespace ambrix_test {

using namespace std::chrono_literals;
using Commands = std::vector<std::string>;

inline const std::string kFriendlyName = "Tarvo THK20F07AC USB CCID";
inline const std::string kReader = kFriendlyName + " 00 00";

class ControlPcsc : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = sim::PcscdInstance::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    service_.state = testing_support::FakeServiceControl::State::Running;
    platform::service::InstallServiceControl(&service_);
    sim::AppendOperatorSettings(folder_ / "operator.xml",
                                "<AmbrixResultFolder>" + (folder_ / "state").string() + "</AmbrixResultFolder>");
    ambrix::LoadControlSettings(platform::OperatorSettings::Load(folder_ / "operator.xml"));
    ambrix::ResetControlGlobals(ambrix::CurrentSettings());
  }

  void TearDown() override {
    if (server_) server_->Stop();
    ambrix::InstallPosTerminal(nullptr);
    terminal_.reset();
    if (card_) card_->Stop();
    sim_->Shutdown();
    pcscd_.reset();
    platform::service::InstallServiceControl(nullptr);
    ambrix::LoadControlSettings(platform::OperatorSettings{});
  }

  // The simulated card server, its port in the application folder's
  // settings.
  void StartCardServer() {
    server_ = std::make_unique<cardserver_sim::CardServerSim>(settings_);
    ASSERT_TRUE(server_->Start());
    sim::AppendOperatorSettings(folder_ / "operator.xml",
                                "<AmbrixServerPort>" + std::to_string(server_->Port()) + "</AmbrixServerPort>");
  }

  // The terminal in a vpcd reader; the control's terminal on the system's
  // devices, its waits short enough that a hang costs a test a second.
  void Start(const std::string& friendlyName = kFriendlyName) {
    pcscd_ = std::make_unique<sim::PcscdInstance>(friendlyName);
    std::string error;
    if (!pcscd_->Start(15s, error)) {
      if (error.find("namespace") != std::string::npos) GTEST_SKIP() << error;
      FAIL() << error;
    }
    card_ = std::make_unique<sim::VpcdCard>(sim_, pcscd_->Port(0));
    ASSERT_TRUE(card_->Start(10s));
    ASSERT_TRUE(pcscd_->WaitForCard(friendlyName + " 00 00", true, 10s)) << pcscd_->Log();
    ambrix::PosTerminalDevices devices;
    devices.config.timeouts.connect = 2s;
    devices.config.timeouts.exchange = 2s;
    terminal_ = std::make_unique<ambrix::PosTerminal>(devices);
    ambrix::InstallPosTerminal(terminal_.get());
  }

  std::vector<std::string> Sent() {
    std::vector<std::string> commands = sim_->Commands();
    sim_->ClearCommands();
    return commands;
  }

  // Another program's connection to the same reader, shared.
  std::unique_ptr<platform::pcsc::PcscLiteConnection> OtherProgram() {
    auto other = std::make_unique<platform::pcsc::PcscLiteConnection>();
    EXPECT_EQ(other->EstablishContext(), 0);
    EXPECT_EQ(other->Connect(kReader, true), 0);
    return other;
  }

  static int32_t Select(platform::pcsc::PcscLiteConnection& connection) {
    const uint8_t select[] = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x01};
    uint8_t reply[64];
    std::size_t length = 0;
    return connection.Transmit(select, sizeof select, reply, sizeof reply, length);
  }

  testing_support::TestAppFolder folder_;
  platform::OperatorSettings settings_ = platform::OperatorSettings::Load(folder_ / "operator.xml");
  sim::CardKeys keys_ = sim::CardKeys::FromSettings(settings_);
  testing_support::FakeServiceControl service_;
  std::shared_ptr<sim::TerminalSim> sim_ = std::make_shared<sim::TerminalSim>();
  std::unique_ptr<sim::PcscdInstance> pcscd_;
  std::unique_ptr<sim::VpcdCard> card_;
  std::unique_ptr<ambrix::PosTerminal> terminal_;
  std::unique_ptr<cardserver_sim::CardServerSim> server_;
};

}  // namespace ambrix_test
