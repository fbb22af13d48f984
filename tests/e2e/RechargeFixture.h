#pragma once
// Whole recharges through the library with the real city classes: the
// simulated terminal with a simulated card of the chosen city in it, the
// card front-end (with its e-purse host for CPU loads), the bank page and
// the application server. A logged-in client at the start of every test.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CardKeys.h"
#include "CpuPurseCard.h"
#include "E2eFixture.h"
#include "M1Packet.h"
#include "MifareClassicCard.h"
#include "RecordFiles.h"
#include "ReceivedRequest.h"
#include "sim/bank/BankCustomer.h"

namespace e2e {

// A Nanchang CPU card: file 05 with the city text "3300" and the number
// 26601001 then 0001E240 (shown as 00123456), file 15, the 2-byte PIN of the
// settings.
inline const std::string kNanChangCardNo = "2660100100123456    ";

class RechargeFixture : public TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    keys_ = sim::CardKeys::FromSettings(world_->settings);
    ASSERT_EQ(Call("Login", {E2eWorld::kLoginName, E2eWorld::kPassword}).Value(), E2eWorld::kUserid);
  }

  frontend_sim::FrontEndSim& FrontEnd() { return world_->frontEnd; }

  // Runs `member`, expecting it to return.
  LibraryReply Returns(const std::string& member, const std::vector<std::string>& arguments = {}) {
    LibraryReply reply = Call(member, arguments);
    EXPECT_EQ(reply.Outcome(), "returned") << member;
    return reply;
  }

  // The payment between the preparation and the load: the gate address,
  // the bank page, the bill state.
  void PayOnTheBankPage() {
    const LibraryReply url = Returns("Jump2Bank");
    const sim::WebPage paid = sim::BankCustomer::Pay(url.Value());
    EXPECT_EQ(paid.status, 200) << paid.body;
    EXPECT_EQ(Returns("queryBillStates").Value(), "1");
  }

  std::shared_ptr<sim::CpuPurseCard> InsertNanChangCard(uint32_t balance = 1000) {
    sim::CpuPurseCard::Setup setup;
    setup.keys = keys_;
    setup.balance = balance;
    setup.onlineCounter = 5;
    auto card = std::make_shared<sim::CpuPurseCard>(setup);
    std::string file05(160, '0');
    file05.replace(4, 4, "3300");
    file05.replace(16, 16, "26601001" "0001E240");
    card->SetBinary(0x05, sim::FromHex(file05));
    card->SetBinary(0x15, sim::FromHex(std::string(68, '7')));
    card->SetPin(0, sim::FromHex(world_->settings.GetOr("CpuPin2Byte", "")));
    world_->terminal->InsertCard(card);
    return card;
  }

  // The data-sector key A of an M1 card with this serial.
  sim::Bytes M1Key(const sim::Bytes& uid) const { return sim::M1SectorKey(keys_.m1Root, uid); }

  // The message numbers the front-end received, in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> numbers;
    for (const auto& request : world_->frontEnd.Requests()) numbers.push_back(request.messageNo);
    return numbers;
  }
  std::vector<frontend_sim::ReceivedRequest> Received(const std::string& messageNo) const {
    std::vector<frontend_sim::ReceivedRequest> found;
    for (const auto& request : world_->frontEnd.Requests())
      if (request.messageNo == messageNo) found.push_back(request);
    return found;
  }
  // Every request was well-formed, correctly signed and (for a CPU load)
  // carried the card's own MAC1, TAC and balance after.
  void ExpectWellFormedRequests() const {
    for (const auto& request : world_->frontEnd.Requests())
      for (const auto& problem : request.problems) ADD_FAILURE() << request.messageNo << ": " << problem;
    for (const auto& check : world_->frontEnd.PurseChecks())
      EXPECT_TRUE(check.ok) << check.messageNo << ": " << check.detail;
  }

  // The result record the library keeps in its folder, cut like a request.
  std::optional<frontend_sim::ReceivedRequest> KeptResult() const {
    const auto record = ReadRecordFile(world_->folder / "RESULT", world_->settings);
    if (!record) return std::nullopt;
    return frontend_sim::ParseRequest(*record, world_->settings.GetOr("SignKey1Release", ""),
                                      world_->settings.GetOr("MeroidRelease", ""));
  }

  // The terminal is closed and the front-end connection too.
  void ExpectReleased() {
    EXPECT_EQ(Call("PosInitSuccess").Value(), "0") << "the terminal is still open";
    EXPECT_TRUE(world_->frontEnd.WaitForNoOpenConnection(std::chrono::seconds(5)))
        << "the front-end connection is still open";
  }

  sim::CardKeys keys_;
};

}  // namespace e2e
