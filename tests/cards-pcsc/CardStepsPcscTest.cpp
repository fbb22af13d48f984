// A whole CPU load and an M1 card read through pcsc-lite: the terminal layer
// on the system's devices, a private pcscd, the simulated terminal as a vpcd
// virtual card (its pass-through answers carry its own header there).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "CardKeys.h"
#include "CpuPurseCard.h"
#include "FrontEndSim.h"
#include "M1Packet.h"
#include "MifareClassicCard.h"
#include "PcscdInstance.h"
#include "TerminalSim.h"
#include "VpcdCard.h"
#include "city/CityCardSteps.h"
#include "city/CityFactory.h"
#include "city/CityLibrary.h"
#include "city/CommCity.h"
#include "city/M1KeyRule.h"
#include "city/ResultRecord.h"
#include "city/SocketComm.h"
#include "city/TerminalIdentity.h"
#include "platform/settings/OperatorSettings.h"
#include "protocol/ProtocolSettings.h"
#include "support/FakeServiceControl.h"
#include "support/FakeTime.h"
#include "support/TestAppFolder.h"
#include "terminal/PosTerminal.h"
#include "terminal/RecordCipher.h"

namespace {

using namespace std::chrono_literals;
using sim::FromHex;

// Drives the city card steps from finding the card to delivering the result, with a simulated
// terminal and card at one end and a simulated front end at the other. SetUp starts the front end;
// a test then puts its card into sim_ and calls Start, which brings up pcscd, the virtual card,
// the settings and the opened terminal in that order. The steps share state through globals such
// as g_CurrentCity and the installed terminal, so TearDown has to undo them.
class CardStepsPcsc : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = sim::PcscdInstance::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    service_.state = testing_support::FakeServiceControl::State::Running;
    platform::service::InstallServiceControl(&service_);
    ASSERT_TRUE(frontEnd_.Start());
    ASSERT_TRUE(frontEnd_.SetPurseHost(true));
  }

  // Runs after a skip or a failed start too, so card_ may still be null. The global terminal
  // pointer is cleared before the terminal is destroyed, and the virtual card is stopped before
  // the pcscd it connects to goes away.
  void TearDown() override {
    LibraryExit();
    frontEnd_.Stop();
    SetTerminalIdentitySource({}, {});
    InstallPosTerminal(nullptr);
    terminal_.reset();
    if (card_) card_->Stop();
    sim_->Shutdown();
    pcscd_.reset();
    platform::service::InstallServiceControl(nullptr);
  }

  // The terminal in a vpcd reader, opened; the card layer loaded.
  void Start() {
    const std::string name = "Tarvo THK20F07AC USB CCID";
    pcscd_ = std::make_unique<sim::PcscdInstance>(name);
    std::string error;
    if (!pcscd_->Start(15s, error)) {
      // A system that refuses the namespace cannot run this test, which is no failure of the code
      // under test; another error is. Both macros return from Start only, so the caller has to
      // check the outcome itself.
      if (error.find("namespace") != std::string::npos) GTEST_SKIP() << error;
      FAIL() << error;
    }
    card_ = std::make_unique<sim::VpcdCard>(sim_, pcscd_->Port(0));
    ASSERT_TRUE(card_->Start(10s));
    ASSERT_TRUE(pcscd_->WaitForCard(name + " 00 00", true, 10s)) << pcscd_->Log();
    LoadProtocolSettings(settings_);
    LoadRecordCipherSettings(settings_);
    LoadM1KeySettings(settings_);
    city_steps::LoadCityPinSettings(settings_);
    SetUserIdentity("agent01");
    g_strDllVer = "2.0.1.7";
    g_strSvrIP = "127.0.0.1";
    // The front end's port is known only once it has started, which SetUp has done by now.
    g_wSvrPort = frontEnd_.Port();
    SetTerminalIdentitySource([] { return std::string("130"); }, [] { return std::string("4"); });
    LibraryInit();
    // The connect sequence sets the terminal id and data block the messages carry.
    terminal_ = std::make_unique<PosTerminal>(PosTerminalDevices{}, settings_, folder_.Path());
    InstallPosTerminal(terminal_.get());
    ASSERT_EQ(terminal_->GetPosStatus(), 0);
  }

  testing_support::FakeTime time_;
  testing_support::TestAppFolder folder_;
  // Member order matters here: the settings are read from folder_, and keys_ and frontEnd_ are
  // built from the settings, so that the cards and the simulated front end work from the same
  // keys.
  platform::OperatorSettings settings_ = platform::OperatorSettings::Load(folder_ / "operator.xml");
  sim::CardKeys keys_ = sim::CardKeys::FromSettings(settings_);
  testing_support::FakeServiceControl service_;
  frontend_sim::FrontEndSim frontEnd_{settings_};
  std::shared_ptr<sim::TerminalSim> sim_ = std::make_shared<sim::TerminalSim>();
  std::unique_ptr<sim::PcscdInstance> pcscd_;
  std::unique_ptr<sim::VpcdCard> card_;
  std::unique_ptr<PosTerminal> terminal_;
};

TEST_F(CardStepsPcsc, CpuLoadWithAnAnswerLostOnTheWay) {
  sim::CpuPurseCard::Setup setup;
  setup.keys = keys_;
  setup.balance = 1000;
  setup.onlineCounter = 5;
  auto purse = std::make_shared<sim::CpuPurseCard>(setup);
  purse->SetPin(0, sim::FromHex(settings_.GetOr("CpuPin3Byte", {})));  // the city verifies it before a load
  sim_->InsertCard(purse);
  Start();
  // Start's skips and fatal failures do not end the test body. Without this check the steps below
  // would run with no terminal installed.
  if (IsSkipped() || HasFatalFailure()) return;

  // The city is chosen first and the reference taken afterwards, so that it names the object the
  // change put in place.
  ChangeCityObject("宁波");
  CommCity& city = *g_CurrentCity;
  city.FindCard();
  EXPECT_EQ(city.m_CardSerial, "3104000000001234");
  city.m_Blance = city.ReadBalance();
  EXPECT_EQ(city.m_Blance, "00001000");
  city.m_CardNo = "31040000000000001234";
  city.m_CardData = "CARDDATA";
  city.QueryCard("4");
  city.GetRandom();
  // The amount is in yuan while balances are in cents: 50 becomes 5000, and the card should go
  // from 1000 to 6000.
  city.InitLoad(50);
  // The card's online counter of 5, as four digits.
  EXPECT_EQ(city.m_Atc, "0005");
  city.PreLoadCheck();
  city.DoLoad();
  // The credit reaches the card, its answer does not: the proof recovers it.
  sim_->LeaveFieldOn("BCB6000010805200000B", {true, true, 0, nullptr});
  city.CreditCpuCard();
  // 1000 + 5000 shows that the card was credited exactly once. Recovering the lost answer by a
  // second credit would leave 11000.
  EXPECT_EQ(purse->Balance(), 6000u);
  // The code the city recovered must be the one the card stored with its first transaction, not
  // merely some value.
  EXPECT_EQ(city.m_Tac, sim::ToHex(purse->Transactions().at(0).tac));

  ASSERT_TRUE(SendPendingResult(false));
  const frontend_sim::ReceivedRequest result = frontEnd_.Requests().back();
  EXPECT_TRUE(result.Ok()) << (result.problems.empty() ? "" : result.problems.front());
  EXPECT_EQ(result.Field("strResult"), "1");
  const auto checks = frontEnd_.PurseChecks();
  // Fixing the count first keeps the loop below from passing on an empty list.
  ASSERT_EQ(checks.size(), 2u);
  for (const auto& check : checks) EXPECT_TRUE(check.ok) << check.messageNo << ": " << check.detail;
}

TEST_F(CardStepsPcsc, M1CardFoundAndItsNumberBlocksRead) {
  // The sector key depends on the card's serial number, so the same 0A1B2C3D has to go into the
  // key and into the card.
  const sim::Bytes key = sim::M1SectorKey(keys_.m1Root, FromHex("0A1B2C3D"));
  auto m1 = std::make_shared<sim::MifareClassicCard>(FromHex("0A1B2C3D"), 0x08);
  m1->SetKeyA(1, key);
  // Sectors here have four blocks, so block 4 is the first of sector 1, the sector whose key was
  // just set.
  m1->SetBlock(4, FromHex("31500000112233440000000000000000"));
  sim_->InsertCard(m1);
  Start();
  if (IsSkipped() || HasFatalFailure()) return;

  ChangeCityObject("宁波");
  CommCity& city = *g_CurrentCity;
  city.FindCard();
  EXPECT_EQ(g_bCpuCard, 0);
  // The city has to arrive at the same key from the serial number it found; the read packet below
  // is built with it.
  EXPECT_EQ(city.m_M1Key, sim::ToHex(key));
  // ReadM1CardNo takes its read packet from m_M1Blocks, so this must be set before the call.
  city.m_M1Blocks = sim::M1Packet().Read(4, FromHex(city.m_M1Key)).Hex();
  EXPECT_EQ(city.ReadM1CardNo(), "31500000112233440000000000000000");
}

}  // namespace
