// The faults a test can plan, each as the control would meet it.
#include <gtest/gtest.h>

#include <cctype>
#include <future>

#include "CardServerFixture.h"
#include "GoldenFrames.h"

namespace {

using namespace cardserver_test;
using namespace std::chrono_literals;
using cardserver_sim::Fault;
using cardserver_sim::MessageKind;
using cardserver_sim::ReplyPlan;

using CardServerFaults = CardServerFixture;

TEST_F(CardServerFaults, RefusedConnectUntilAcceptedAgain) {
  server->RefuseConnections();
  EXPECT_EQ(Send(kCpuTrade).connect, platform::net::IoResult::Refused);
  ASSERT_TRUE(server->AcceptConnections());
  const Exchanged got = Send(kCpuTrade);
  // The golden reply carries the first order number of a fresh server, so matching it also shows
  // that the refused attempt used none up.
  EXPECT_EQ(got.received, kCpuTradeReply);
  EXPECT_EQ(server->Requests().size(), 1u);
}

TEST_F(CardServerFaults, CloseMidReply) {
  server->Plan(MessageKind::CpuTrade, {cardserver_sim::kOk, Fault::CutAndClose});
  const Exchanged got = Send(kCpuTrade);
  EXPECT_TRUE(got.closed);
  EXPECT_EQ(got.received, kCpuTradeReply.substr(0, kCpuTradeReply.size() / 2));
}

TEST_F(CardServerFaults, ShortLengthField) {
  server->Plan(MessageKind::CpuTrade, {cardserver_sim::kOk, Fault::ShortLengthField});
  const Exchanged got = Send(kCpuTrade);
  // A length field counts its own four characters, so 0003 is less than a frame can have; the text
  // behind it stays whole.
  EXPECT_EQ(got.LengthField(), "0003");
  EXPECT_EQ(got.received.substr(4), kCpuTradeReply.substr(4));
}

TEST_F(CardServerFaults, StallSendsNothingUntilReleased) {
  server->Plan(MessageKind::CpuTrade, {cardserver_sim::kOk, Fault::Stall});
  // Exchange blocks until the server closes, so it runs on another thread while this one waits for
  // the request to arrive and only then releases it. If the wait fails, the future's destructor
  // still waits for the exchange, which its own limit of 20 seconds ends.
  auto exchange = std::async(std::launch::async, [&] { return Send(kCpuTrade); });
  ASSERT_TRUE(server->WaitForRequests(1, 20s));
  server->ReleaseStalls();
  const Exchanged got = exchange.get();
  EXPECT_TRUE(got.closed);
  EXPECT_EQ(got.received, "");
  // The next message is answered again.
  EXPECT_EQ(Send(kM1Trade).received, kM1TradeReply);
}

TEST_F(CardServerFaults, WrongSignature) {
  server->Plan(MessageKind::CpuTrade, {cardserver_sim::kOk, Fault::BadSignature});
  const Exchanged got = Send(kCpuTrade);
  EXPECT_FALSE(got.WellFormed());
  // At counts from after the outer length, so its 22 is 26 in the raw bytes. The signature fills
  // 26 to 57 there, and nothing outside it may differ.
  EXPECT_NE(got.At(22, 32), kCpuTradeReply.substr(26, 32));
  EXPECT_EQ(got.received.substr(0, 26), kCpuTradeReply.substr(0, 26));
  EXPECT_EQ(got.received.substr(58), kCpuTradeReply.substr(58));
}

TEST_F(CardServerFaults, UpperCaseSignatureStillSigns) {
  server->Plan(MessageKind::CpuTrade, {cardserver_sim::kOk, Fault::UpperCaseSignature});
  const Exchanged got = Send(kCpuTrade);
  std::string expected = kCpuTradeReply;
  for (std::size_t i = 26; i < 58; ++i) expected[i] = static_cast<char>(std::toupper(expected[i]));
  EXPECT_EQ(got.received, expected);
  // Guards the test itself: a signature without letters would look the same in capitals and prove
  // nothing.
  EXPECT_NE(expected, kCpuTradeReply);
  EXPECT_TRUE(got.WellFormed());
}

TEST_F(CardServerFaults, OneCharacterShort) {
  // Under the minimum where the control has one (255, 259), else one under
  // the whole reply; framed and signed to match.
  server->Plan(MessageKind::CpuTrade, {cardserver_sim::kOk, Fault::OneShort});
  Exchanged got = Send(kCpuTrade);
  EXPECT_TRUE(got.WellFormed());
  const std::string cpu = kCpuTradeReply.substr(4);
  // The signature is taken from the reply, since a shorter text signs differently and WellFormed
  // has already checked it. The inner length is the 254 characters less the 54 before it, 200.
  EXPECT_EQ(got.Text(), cpu.substr(0, 22) + got.At(22, 32) + "0200" + cpu.substr(58, 254 - 58));

  server->Plan(MessageKind::LoadRequest, {cardserver_sim::kOk, Fault::OneShort});
  got = Send(kLoadRequest);
  EXPECT_TRUE(got.WellFormed());
  EXPECT_EQ(got.Text().size(), 258u);

  server->Plan(MessageKind::M1Trade, {cardserver_sim::kOk, Fault::OneShort});
  got = Send(kM1Trade);
  EXPECT_TRUE(got.WellFormed());
  const std::string m1 = kM1TradeReply.substr(4);
  // Here 0500 belongs to a text of 554 characters, one less than the golden 555.
  EXPECT_EQ(got.Text(), m1.substr(0, 22) + got.At(22, 32) + "0500" + m1.substr(58, m1.size() - 1 - 58));
}

TEST_F(CardServerFaults, ResultCodeOfThePlan) {
  server->Plan(MessageKind::CpuTrade, {"000123"});
  const Exchanged got = Send(kCpuTrade);
  EXPECT_TRUE(got.WellFormed());
  EXPECT_EQ(got.Code(), "000123");
  EXPECT_EQ(got.At(144, 20), Zeros(20));  // no order number
  EXPECT_EQ(got.Text().size(), 255u);
  // A code other than "000000" opens no trade.
  EXPECT_EQ(Send(kLoadRequest).Code(), cardserver_sim::kUnknownTrade);
}

TEST_F(CardServerFaults, XiaMenRetryWantsTheNewChallengeEachTime) {
  const std::string serial = "3104000000001234";
  const std::string xiamen = Mutated(kCpuTrade, "112300", "159200");
  const auto pass = [&](const std::string& grown) {
    // The length before the serial counts characters in hex: 16 is 10, and one, two or three
    // challenges of 8 characters make it 18, 20 and 28. The header's card-data length grows by the
    // same 8, 16 or 24.
    return Mutated(xiamen, "10" + serial, Hex2(grown.size()) + grown, static_cast<int>(grown.size() - serial.size()));
  };
  // The two planned retries answer the first two passes. The repeated pass is refused without
  // moving the expected length on, so the pass with two challenges comes next, meets the retry
  // planned below, and the one with three completes the trade.
  server->Plan(MessageKind::CpuTrade, {cardserver_sim::kXiaMenRetry}, 2);
  Exchanged got = Send(pass(serial));
  EXPECT_EQ(got.Code(), "011011");
  // One command re-selects the card before it is read again.
  EXPECT_EQ(got.CardData(), "01" "00" "0E" "00A40000023F00" "90");
  // Card data starts at 245 and ten characters follow it, so the 22 characters here make a text of
  // 277.
  EXPECT_EQ(got.At(245, got.Text().size() - 255), got.CardData());

  got = Send(pass(serial + "A1B2C3D4"));
  EXPECT_EQ(got.Code(), "011011");
  EXPECT_TRUE(server->Requests().back().Ok()) << ::testing::PrintToString(server->Requests().back().problems);
  // The same serial again: the new challenge is missing.
  got = Send(pass(serial + "A1B2C3D4"));
  EXPECT_EQ(got.Code(), cardserver_sim::kFormatRefused);

  server->Plan(MessageKind::CpuTrade, {cardserver_sim::kXiaMenRetry});
  EXPECT_EQ(Send(pass(serial + "A1B2C3D4" "0F0E0D0C")).Code(), "011011");
  got = Send(pass(serial + "A1B2C3D4" "0F0E0D0C" "55667788"));
  EXPECT_EQ(got.Code(), "000000");
  EXPECT_TRUE(server->Requests().back().Ok());
  // Still the first order number: neither the retries nor the refused pass handed one out.
  EXPECT_EQ(got.At(144, 20), "10000000000000000001");
}

TEST_F(CardServerFaults, EmptyCardData) {
  const ReplyPlan empty{cardserver_sim::kOk, Fault::EmptyCardData};
  // Opens the trade that the load request names; a load request without an open trade is answered
  // with kUnknownTrade.
  ASSERT_EQ(Send(kCpuTrade).Code(), "000000");
  server->Plan(MessageKind::LoadRequest, empty);
  Exchanged got = Send(kLoadRequest);
  EXPECT_EQ(got.At(80, 4), "0000");
  EXPECT_EQ(got.Text().substr(got.Text().size() - 10), Zeros(10));

  server->Plan(MessageKind::M1Trade, empty);
  got = Send(kM1Trade);
  EXPECT_EQ(got.At(80, 4), "0000");
  EXPECT_EQ(got.At(244, 1), "1");  // not done
  EXPECT_EQ(got.Text().size(), 255u);

  server->Plan(MessageKind::SzCardInfo, empty);
  got = Send(kSzCardInfo);
  EXPECT_EQ(got.CardData(), "5A" "01" "300000001" "00000");  // the head alone
  // The empty script's answer brings the script again, under a new head.
  got = Send(Mutated(Mutated(kSzCardInfo, "0" "00" "0" "5A11223300000000", "0" "01" "2" "5A01300000001000000000"),
                     "00005555" "01" "01" "000012345678" "000000000", "00005555" "01" "01" "000012345678" "300000001",
                     6));
  // The inner Mutated leaves the card-data length alone and the outer one adds 6, because the
  // answer's 22 characters replace 16.
  EXPECT_TRUE(server->Requests().back().Ok()) << ::testing::PrintToString(server->Requests().back().problems);
  // Behind the head, each command has its length in characters before it as four hex digits: 000E
  // for 14, 000A for 10.
  EXPECT_EQ(got.CardData(), "5A" "02" "300000001" "00000" "000E00A40000023F00" "000E00A40000023F01" "000A805C000204");
}

// The answer to the purse-read script: "01", 32 zeros, no random, one
// record of 32 characters, a value block holding 1000.
const std::string kPurseAnswer = "01" + Zeros(32) + "00" "01" "0020" "E8030000" "17FCFFFF" "E8030000" "08F708F7";

TEST_F(CardServerFaults, EndlessPassesNeverReportDone) {
  cardserver_sim::Scenario scenario;
  scenario.endlessPasses = true;
  server->SetScenario(scenario);
  Exchanged got = Send(kM1Trade);
  ASSERT_TRUE(got.WellFormed());
  // The later pass has to name the server's sequence number, so it is read from the first reply.
  const std::string seq = got.At(180, 9);
  // A later pass of the card information, returning the purse.
  const std::string laterPass =
      Frame(Header("110101", kPurseAnswer.size()) + "112300" + kMerchant + "00005555" + Pad20("") + Zeros(20) +
            "02" "01" + kPosid + seq + Zeros(16) + Zeros(20) + Zeros(10) + "0" + Zeros(8) + "2" + kPurseAnswer +
            Zeros(10));
  for (int pass = 0; pass < 20; ++pass) {
    got = Send(laterPass);
    ASSERT_TRUE(server->Requests().back().Ok()) << ::testing::PrintToString(server->Requests().back().problems);
    EXPECT_EQ(got.At(244, 1), "1") << pass;
    EXPECT_NE(got.CardData(), "") << pass;
  }
  // With the default scenario the same pass finishes, so it was the scenario that held the twenty
  // replies before it open, not a bad answer.
  server->SetScenario({});
  got = Send(laterPass);
  EXPECT_EQ(got.At(244, 1), "3");
  // The value block holds E8030000, low byte first, which is hex 3E8 or 1000; the 17FCFFFF behind
  // it is the complement.
  EXPECT_EQ(got.At(236, 8), "00001000");
  EXPECT_EQ(got.At(124, 20), Pad20("0169552957"));  // serial 0A1B2C3D in decimal
}

TEST_F(CardServerFaults, DateChange) {
  cardserver_sim::Scenario scenario;
  scenario.replyDateTime = "20250102030405";
  server->SetScenario(scenario);
  const Exchanged got = Send(kCpuTrade);
  EXPECT_TRUE(got.WellFormed());
  // The header starts at 58 of the text and its type takes six characters, which puts the
  // date-time at 64.
  EXPECT_EQ(got.At(64, 14), "20250102030405");
}

TEST_F(CardServerFaults, ResultOfAnUnknownOrderFailsItsCheck) {
  const Exchanged got = Send(kLoadResult);
  EXPECT_TRUE(got.WellFormed());
  EXPECT_EQ(got.Code(), cardserver_sim::kUnknownTrade);
  const auto checks = server->PurseChecks();
  ASSERT_EQ(checks.size(), 1u);
  // The result names an order this fresh server never opened. It is still recorded, as a failed
  // check under that order number.
  EXPECT_FALSE(checks[0].ok);
  EXPECT_EQ(checks[0].orderId, "10000000000000000001");
}

}  // namespace
