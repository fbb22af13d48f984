#pragma once
// The card and load exports against the simulated terminal with a simulated
// card in it and the simulated front-end: the card layer loaded, a logged-in
// client's settings, and a card object whose city slots are made of the
// shared card steps (the city classes are not under test here).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../city/CityTestValues.h"
#include "CardKeys.h"
#include "CpuPurseCard.h"
#include "FrontEndSim.h"
#include "city/M1KeyRule.h"
#include "city/SocketComm.h"
#include "protocol/HttpInterface.h"
#include "support/PosTerminalFixture.h"
#include "terminal/MyRunTimeError.h"

namespace exports_test {

// Slots 1 to 8 of a test city. CPU: the balance from the purse, the random
// before the initialise, the credit of the shared steps. M1: values of the
// test (the M1 card itself is not read). Shenzhen: each script run is noted,
// and `onScript` may change the front-end's next answers.
class SlotCity : public CommCity {
 public:
  SlotCity(const std::string& cityno, const std::string& yktno) {
    m_Cityno = cityno;
    m_Yktno = yktno;
  }
  void ReadM1Card() override {
    slots.push_back("ReadM1Card");
    GetRandom();
    m_CardNo = city_test::kCardNo;
    m_CardData = "CARDDATA0123";
  }
  void GetM1CardInfo() override {
    slots.push_back("GetM1CardInfo");
    m_Blance = m1Balance;
  }
  void GetCPUCardInfo() override {
    slots.push_back("GetCPUCardInfo");
    if (m_Yktno == "518000") {
      m_Blance = "00001000";
    } else {
      m_Blance = ReadBalance();
    }
    m_CardNo = city_test::kCardNo;
    m_CardData = "CARDDATA0123";
  }
  void InitLoad(const double& amount) override {
    slots.push_back("InitLoad");
    GetRandom();
    CommCity::InitLoad(amount);
  }
  void CPULoad() override {
    slots.push_back("CPULoad");
    if (m_Yktno != "518000") return CreditCpuCard();
    if (writeFails) throw MyRunTimeError(7);
    m_afterBlance = "00006000";
    m_bWritten = 1;
  }
  void M1Load() override {
    slots.push_back("M1Load");
    if (writeFails) throw MyRunTimeError(7);
    m1Balance = m1BalanceAfterWrite;
    if (m1Confirms) m_bWritten = 1;
  }
  void ReadTradeRecord() override { slots.push_back("ReadTradeRecord"); }
  void SZExecuteScript() override {
    slots.push_back("Script");
    ++scripts;
    if (onScript) onScript(scripts);
  }
  std::string GetM1Balance() override {
    slots.push_back("GetM1Balance");
    return m1Balance;
  }
  std::string ReadCPUCardNo() override { return "CPUCARDDATA"; }

  std::vector<std::string> slots;
  std::string m1Balance = "00001000";
  std::string m1BalanceAfterWrite = "00006000";
  bool m1Confirms = true;  // some cities' M1 writes never confirm
  bool writeFails = false;
  int scripts = 0;
  std::function<void(int)> onScript;  // with the number of scripts run so far
};

class LoadExportsFixture : public testing_support::PosTerminalFixture {
 protected:
  LoadExportsFixture()
      : settings_(platform::OperatorSettings::Load(folder / "operator.xml")),
        keys_(sim::CardKeys::FromSettings(settings_)),
        frontEnd_(settings_) {}

  void SetUp() override {
    ASSERT_TRUE(frontEnd_.Start());
    LoadM1KeySettings(settings_);
    devices.AddReader(kReaderName);
    MakeTerminal();
    city_test::ApplyClientSettings(settings_, frontEnd_.Port());
    LibraryInit();
  }

  void TearDown() override {
    LibraryExit();
    frontEnd_.Stop();
    SetTerminalIdentitySource({}, {});
    PosTerminalFixture::TearDown();
  }

  // Makes a SlotCity the current card object.
  SlotCity& UseCity(const std::string& cityno = "1574", const std::string& yktno = "310000") {
    auto city = std::make_unique<SlotCity>(cityno, yktno);
    SlotCity& made = *city;
    g_CurrentCity = std::move(city);
    return made;
  }

  // A purse card with 10.00 yuan in the field.
  std::shared_ptr<sim::CpuPurseCard> InsertPurse() {
    sim::CpuPurseCard::Setup setup;
    setup.uid = {0x5A, 0x11, 0x22, 0x33};
    setup.serial = sim::FromHex("3104000000001234");
    setup.keys = keys_;
    setup.balance = 1000;
    setup.onlineCounter = 5;
    auto card = std::make_shared<sim::CpuPurseCard>(setup);
    sim->InsertCard(card);
    return card;
  }

  std::vector<std::string> MessagesSent() const {
    std::vector<std::string> numbers;
    for (const auto& request : frontEnd_.Requests()) numbers.push_back(request.messageNo);
    return numbers;
  }
  // The last request of `messageNo`; fails the test when none came.
  frontend_sim::ReceivedRequest Last(const std::string& messageNo) const {
    const auto requests = frontEnd_.Requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
      if (it->messageNo == messageNo) return *it;
    ADD_FAILURE() << "no " << messageNo;
    return {};
  }
  bool TerminalCommandSent(const std::string& prefix) const {
    for (const auto& command : sim->Commands())
      if (command.rfind(prefix, 0) == 0) return true;
    return false;
  }
  static bool Released() { return !ThePosTerminal().PosInitSuccess() && !g_SocketComm.m_socket.IsOpen(); }
  static bool SocketOpen() { return g_SocketComm.m_socket.IsOpen(); }

  // "returned", or the text of the MyRunTimeError thrown.
  static std::string Outcome(const std::function<void()>& call) {
    try {
      call();
      return "returned";
    } catch (const MyRunTimeError& error) {
      return error.what();
    }
  }
  static std::string Text(int code) { return MyRunTimeError(code).what(); }
  static std::string Text(const std::string& code) { return MyRunTimeError(code).what(); }

  platform::OperatorSettings settings_;
  sim::CardKeys keys_;
  frontend_sim::FrontEndSim frontEnd_;
  HttpInterface api_;
};

}  // namespace exports_test
