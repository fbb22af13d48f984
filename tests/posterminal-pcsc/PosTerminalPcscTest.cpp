/*
 * Runs PosTerminal against a simulated terminal reached through a private smart card daemon and a
 * virtual reader. Each test first shapes sim_, then calls Start with a reader name, which brings
 * up the daemon, the card and the terminal object in that order. It then compares the status the
 * terminal layer reports with what the simulator recorded. Where the daemon cannot run, the tests
 * are skipped instead of failing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "PcscdInstance.h"
#include "SyntheticFirmware.h"
#include "TerminalSim.h"
#include "VpcdCard.h"
#include "platform/settings/OperatorSettings.h"
#include "protocol/ProtocolSettings.h"
#include "support/FakeServiceControl.h"
#include "support/FakeTime.h"
#include "support/TestAppFolder.h"
#include "terminal/PosTerminal.h"

namespace {

using namespace std::chrono_literals;

// One vpcd reader named like a supported terminal, the simulated terminal in
// it, and the terminal layer on the system's devices.
class PosTerminalPcsc : public testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp, yet TearDown still runs, with card_, pcscd_ and terminal_ all
    // null.
    if (const std::string why = sim::PcscdInstance::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    service_.state = testing_support::FakeServiceControl::State::Running;
    platform::service::InstallServiceControl(&service_);
  }

  void TearDown() override {
    // Teardown goes against the order of Start: the terminal layer is released while its reader
    // still exists, and the daemon goes after the card.
    terminal_.reset();
    if (card_) card_->Stop();
    sim_->Shutdown();
    pcscd_.reset();
    platform::service::InstallServiceControl(nullptr);
  }

  // The skip and assertion macros leave just this function, so a test has to look at IsSkipped()
  // and HasFatalFailure() before it touches terminal_.
  void Start(const std::string& friendlyName) {
    pcscd_ = std::make_unique<sim::PcscdInstance>(friendlyName);
    std::string error;
    if (!pcscd_->Start(15s, error)) {
      if (error.find("namespace") != std::string::npos) GTEST_SKIP() << error;
      FAIL() << error;
    }
    card_ = std::make_unique<sim::VpcdCard>(sim_, pcscd_->Port(0));
    ASSERT_TRUE(card_->Start(10s));
    ASSERT_TRUE(pcscd_->WaitForCard(friendlyName + " 00 00", true, 10s)) << pcscd_->Log();
    // The settings must be in operator.xml before the next statement loads them for the terminal.
    sim::AppendOperatorSettings(folder_ / "operator.xml", firmware_.WriteFiles(folder_.Path()));
    terminal_ = std::make_unique<PosTerminal>(PosTerminalDevices{},
                                              platform::OperatorSettings::LoadFromApplicationFolder(), folder_.Path());
  }

  testing_support::FakeTime time_;
  testing_support::TestAppFolder folder_;
  testing_support::FakeServiceControl service_;
  sim::SyntheticFirmware firmware_ = sim::SyntheticFirmware::Make(9);
  std::shared_ptr<sim::TerminalSim> sim_ = std::make_shared<sim::TerminalSim>();
  std::unique_ptr<sim::PcscdInstance> pcscd_;
  std::unique_ptr<sim::VpcdCard> card_;
  std::unique_ptr<PosTerminal> terminal_;
};

TEST_F(PosTerminalPcsc, ConnectSequenceRunsThroughTheSmartCardService) {
  sim_->SetIdentity({'4', "131", "0123456789AB"});
  sim::Bytes block(128);
  // Counts down from 255 to 128, so the bytes all differ and have the top bit set; a shifted,
  // shortened or sign-extended block would show in the hex text.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(255 - i);
  sim_->SetDataBlock(block);
  Start("Tarvo THK20F07AC USB CCID");
  if (IsSkipped() || HasFatalFailure()) return;

  EXPECT_EQ(terminal_->GetPosStatus(), 0);
  EXPECT_EQ(terminal_->DevicePath(), "Tarvo THK20F07AC USB CCID 00 00");
  EXPECT_TRUE(terminal_->PosInWork());
  EXPECT_EQ(terminal_->GetPosVer(), "131");
  EXPECT_EQ(g_strPosid.Get(), "0123456789AB");
  EXPECT_EQ(g_strPosData.Get(), sim::ToHex(block));
  // The record is read back from the settings file, then compared with what the simulator stored
  // and with the write command that carried it.
  const std::string record = platform::OperatorSettings::LoadFromApplicationFolder().GetOr("TerminalRecord", "");
  EXPECT_EQ(sim::ToHex(sim_->StoredRecord()), record);
  EXPECT_EQ(sim_->Commands(), (std::vector<std::string>{"FF00000014", "00A40000023F01", "00D68B0082" + record,
                                                          "00B0850280"}));
  terminal_->ClosePos();
  EXPECT_FALSE(terminal_->PosInitSuccess());
}

TEST_F(PosTerminalPcsc, TerminalWaitingForFirmwareIsKnownByItsAtr) {
  // The reader keeps its ordinary name here, so the name cannot give the update mode away.
  sim_->SetUpdateMode(true, sim::TerminalSim::UpdateLook::AtrMarker);
  Start("Tarvo THK20F07AC USB CCID");
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_TRUE(terminal_->PosInUpdate());
  EXPECT_FALSE(terminal_->PosInitSuccess());
  EXPECT_EQ(terminal_->GetPosStatus(), 830003);
  // The state is found without a single command reaching the terminal.
  EXPECT_TRUE(sim_->Commands().empty());
}

TEST_F(PosTerminalPcsc, Fm15160IsKnownByItsReaderName) {
  sim_->SetUpdateMode(true, sim::TerminalSim::UpdateLook::ReaderName);
  Start("FMSH FM15160");
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_EQ(terminal_->GetPosStatus(), 830003);
  EXPECT_EQ(terminal_->DevicePath(), "FMSH FM15160 00 00");
  EXPECT_TRUE(sim_->Commands().empty());
}

}  // namespace
