#pragma once
// Card steps against the simulated terminal (in-process, over its PC/SC
// face) with a simulated card in it, and the simulated front-end with its
// e-purse host: the card layer loaded, the terminal open, the keys of the
// test folder's sample settings on every side.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CardKeys.h"
#include "CityTestValues.h"
#include "CpuPurseCard.h"
#include "FrontEndSim.h"
#include "MifareClassicCard.h"
#include "ScriptedCard.h"
#include "city/CityCardSteps.h"
#include "city/M1KeyRule.h"
#include "support/PosTerminalFixture.h"
#include "terminal/MyRunTimeError.h"

namespace city_test {

// A card object whose city reads answer without the card (the city classes
// are not under test here).
class StepCity : public CommCity {
 public:
  std::string ReadCPUCardNo() override { return "CPUCARDDATA"; }
  std::string GetM1Balance() override { return "00000123"; }
};

class CardStepsFixture : public testing_support::PosTerminalFixture {
 protected:
  CardStepsFixture()
      : settings_(platform::OperatorSettings::Load(folder / "operator.xml")),
        keys_(sim::CardKeys::FromSettings(settings_)),
        frontEnd_(settings_) {}

  void SetUp() override {
    ASSERT_TRUE(frontEnd_.Start());
    ASSERT_TRUE(frontEnd_.SetPurseHost(true));
    LoadM1KeySettings(settings_);
    city_steps::LoadCityPinSettings(settings_);
    devices.AddReader(kReaderName);
    PosTerminal& pos = MakeTerminal();
    ASSERT_EQ(pos.GetPosStatus(), 0);
    sim->ClearCommands();
    ApplyClientSettings(settings_, frontEnd_.Port());
    LibraryInit();
  }

  void TearDown() override {
    LibraryExit();
    frontEnd_.Stop();
    SetTerminalIdentitySource({}, {});
    PosTerminalFixture::TearDown();
  }

  // A purse card with 10.00 yuan, online counter 5, in the field.
  std::shared_ptr<sim::CpuPurseCard> InsertPurse(sim::Bytes uid = {0x5A, 0x11, 0x22, 0x33},
                                                 sim::Bytes serial = sim::FromHex("3104000000001234")) {
    sim::CpuPurseCard::Setup setup;
    setup.uid = std::move(uid);
    setup.serial = std::move(serial);
    setup.keys = keys_;
    setup.balance = 1000;
    setup.onlineCounter = 5;
    auto card = std::make_shared<sim::CpuPurseCard>(setup);
    // The PIN the cities of the 3-byte PIN verify before a load.
    card->SetPin(0, sim::FromHex(settings_.GetOr("CpuPin3Byte", {})));
    sim->InsertCard(card);
    return card;
  }

  // Card commands the terminal received since the last call, as sent.
  std::vector<std::string> Sent() {
    std::vector<std::string> commands = sim->Commands();
    sim->ClearCommands();
    return commands;
  }

  // The card found and its application selected, as the reads leave it.
  void FindCardAndSelect(CommCity& city) {
    city.FindCard();
    city.ReadBalance();
    sim->ClearCommands();
  }

  // Diagnostic records stored so far.
  std::size_t LogRecords() const {
    std::size_t count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "log", ec))
      if (entry.path().extension() == ".log") ++count;
    return count;
  }

  // The request as the front-end parsed it, compared field by field.
  static void ExpectFields(const frontend_sim::ReceivedRequest& request,
                           const std::vector<std::pair<std::string, std::string>>& expected) {
    std::string problems;
    for (const auto& problem : request.problems) problems += problem + "; ";
    EXPECT_TRUE(request.Ok()) << request.messageNo << ": " << problems;
    for (const auto& [name, value] : expected)
      EXPECT_EQ(request.Field(name), value) << request.messageNo << " field " << name;
  }

  // Runs `step`, expects MyRunTimeError with `code`'s text.
  template <class Step>
  static void ExpectError(Step step, int code, const std::string& what = {}) {
    try {
      step();
      ADD_FAILURE() << what << ": no error, expected " << code;
    } catch (const MyRunTimeError& e) {
      EXPECT_STREQ(e.what(), MyRunTimeError(code).what()) << what << ": expected " << code;
    }
  }

  platform::OperatorSettings settings_;
  sim::CardKeys keys_;
  frontend_sim::FrontEndSim frontEnd_;
};

}  // namespace city_test
