// Golden request and reply frames, and the refusal of every field of the
// wrong width.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "CardServerFixture.h"
#include "GoldenFrames.h"

namespace {

using namespace cardserver_test;
using cardserver_sim::MessageKind;

using CardServerFrames = CardServerFixture;

struct GoldenRequest {
  const char* name;
  const std::string* frame;
  MessageKind kind;
  std::vector<std::pair<const char*, const char*>> fields;
};

// Parses the golden frames without a server. The values are compared at full width, padding
// included, so a field read one position off shows here: the card number 3104000012345678 has to
// keep four spaces to fill its 20 characters.
TEST(CardServerGolden, RequestsParseAtTheirWidths) {
  const std::vector<GoldenRequest> cases = {
      {"CpuTrade", &kCpuTrade, MessageKind::CpuTrade,
       {{"m_Cityno", "1123"}, {"g_strMeroid", "41110100100000600000"}, {"m_CardNo", "3104000012345678    "},
        {"m_OrderID", "20240301000000000017"}, {"m_Blance", "00001000"}, {"m_CSN", "5A112233"},
        {"m_CardSerial", "3104000000001234"}, {"m_05File", "00004000310400001234567800000000"},
        {"m_15File", "77777777777777777777"}, {"m_SpDate", ""}}},
      {"LoadRequest", &kLoadRequest, MessageKind::LoadRequest,
       {{"m_Md5SignData", "0123456789abcdef0123456789ABCDEF"}, {"m_OrderID1", "10000000000000000001"},
        {"g_strTradeTime", "20240301120000"}, {"m_Amt", "00005000"}, {"X.m_strMeroid", "41110100100000600000"}}},
      {"DebitRequest", &kDebitRequest, MessageKind::DebitRequest,
       {{"m_OrderID", "20240301000000000017"}, {"m_Amt", "00005000"}, {"m_CardSerial", "3104000000001234"}}},
      {"LoadCredit", &kLoadCredit, MessageKind::LoadCredit, {{"m_strMac1", "00AF374D79A5649923DE12C9C36D0D34"}}},
      {"DebitCredit", &kDebitCredit, MessageKind::DebitCredit,
       {{"m_InitData", "777777777777777777"}, {"m_strMac1", "000003E800050000000100A5A5A5A5"}}},
      {"LoadResult", &kLoadResult, MessageKind::LoadResult,
       {{"resultFlag", "0"}, {"cardKind", "01"}, {"m_afterBlance", "00006000"}, {"m_CardSeq", "00000005"},
        {"m_strTac", "1A2B3C4D"}}},
      {"DebitResult", &kDebitResult, MessageKind::DebitResult,
       {{"resultFlag", "1"}, {"m_afterBlance", "10000000"}, {"m_strMac2", "00000000"}}},
      {"M1Trade", &kM1Trade, MessageKind::M1Trade,
       {{"operation", "0"}, {"passMark", "0"}, {"m_CardNo", "                    "}, {"m_SvrSeq", "000000000"}}},
      {"M1TradeSecondPass", &kM1TradeSecondPass, MessageKind::M1Trade,
       {{"passMark", "2"}, {"m_SvrSeq", "000000000"}, {"cardData", ""}}},
      {"M1WriteBack", &kM1WriteBack, MessageKind::M1WriteBack,
       {{"m_SvrSeq", "200000001"}, {"m_OrderID1", "20000000000000000001"}, {"m_Blance", "00000000"}}},
      {"SzCardInfo", &kSzCardInfo, MessageKind::SzCardInfo,
       {{"m_Cityno", "1755"}, {"cardKind", "01"}, {"passCounter", "00"}, {"cardData", "5A11223300000000"}}},
      {"SzLoad", &kSzLoad, MessageKind::SzLoad,
       {{"serialField", "5A112233000000000000"}, {"m_CardNo", "328765432           "}, {"passMark", "0"}}},
      {"SzDebit", &kSzDebit, MessageKind::SzDebit, {{"m_OrderID", "30000000000000000001"}}},
  };
  for (const GoldenRequest& c : cases) {
    SCOPED_TRACE(c.name);
    const auto request = cardserver_sim::ParseCardServerRequest(*c.frame, kRequestConstant);
    EXPECT_TRUE(request.Ok()) << ::testing::PrintToString(request.problems);
    EXPECT_TRUE(request.signatureOk);
    EXPECT_EQ(request.kind, c.kind) << cardserver_sim::KindName(request.kind);
    EXPECT_EQ(request.Field("posid"), "000012345678");
    for (const auto& [name, value] : c.fields) EXPECT_EQ(request.Field(name), value) << name;
  }
}

TEST(CardServerGolden, DebitCreditWithoutInitData) {
  // The field has 18 characters or is absent: with the 18 sevens dropped the frame still parses,
  // while 17 of them are refused in the width test below. The card-data length does not move,
  // since the field is no part of the card data.
  const std::string frame = Mutated(kDebitCredit, "777777777777777777000003E8", "000003E8");
  const auto request = cardserver_sim::ParseCardServerRequest(frame, kRequestConstant);
  EXPECT_TRUE(request.Ok()) << ::testing::PrintToString(request.problems);
  EXPECT_EQ(request.Field("m_InitData"), "");
  EXPECT_EQ(request.Field("m_strMac1"), "000003E800050000000100A5A5A5A5");
}

TEST_F(CardServerFrames, GoldenRepliesByteForByte) {
  // A fresh server hands out order number 10000000000000000001 first; the
  // load request then names it. The credit's MAC1 is made up: refused.
  const std::vector<std::pair<const std::string*, const std::string*>> chain = {
      {&kCpuTrade, &kCpuTradeReply},         {&kLoadRequest, &kLoadRequestReply}, {&kLoadCredit, &kLoadCreditReply},
      {&kM1Trade, &kM1TradeReply},           {&kSzCardInfo, &kSzCardInfoReply},
  };
  // The server keeps state from one message to the next, and the first three belong to one trade,
  // so they must stay in this order. An added or moved request can shift the numbers that the
  // golden replies contain.
  for (const auto& [request, reply] : chain) {
    const Exchanged got = Send(*request);
    EXPECT_TRUE(got.closed);
    EXPECT_EQ(got.received, *reply);
  }
  const auto requests = server->Requests();
  ASSERT_EQ(requests.size(), chain.size());
  // Only the first two requests must be without problems; the credit after them carries the
  // made-up MAC1.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(requests[i].Ok()) << ::testing::PrintToString(requests[i].problems);
  const auto checks = server->PurseChecks();
  // The credit is the one message of this chain that leaves a purse check.
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_FALSE(checks[0].ok);
  EXPECT_EQ(checks[0].detail, "MAC1 does not verify");
}

// The control keeps the server's sequence only from a first reply that
// carries card data; after one without, its next pass carries nine zeros.
TEST_F(CardServerFrames, M1PassAfterAFirstReplyWithoutCardDataCarriesNineZeros) {
  // The plan is used up by one message, so the passes after it are answered normally.
  server->Plan(MessageKind::M1Trade, {cardserver_sim::kOk, cardserver_sim::Fault::EmptyCardData});
  Exchanged got = Send(kM1Trade);
  EXPECT_EQ(got.received, kM1TradeReplyNoCardData);

  // The sequence of that reply is refused in a later pass.
  got = Send(Mutated(kM1TradeSecondPass, "000012345678" "000000000", "000012345678" "200000001"));
  // The terminal id in the search text picks the sequence field out of the frame's many other
  // zeros. The refusal does not end the card information: the next pass takes it up again.
  EXPECT_EQ(got.Code(), cardserver_sim::kFormatRefused);
  EXPECT_FALSE(server->Requests().back().Ok());

  // Nine zeros: the card information goes on, with the purse-read script.
  got = Send(kM1TradeSecondPass);
  EXPECT_EQ(got.Code(), "000000") << ::testing::PrintToString(server->Requests().back().problems);
  EXPECT_TRUE(server->Requests().back().Ok());
  EXPECT_EQ(got.At(244, 1), "1");
  EXPECT_FALSE(got.CardData().empty());
}

TEST_F(CardServerFrames, XiaMenLoadInitialisesAloneAndEachMessageAddsTheChallenge) {
  const std::string serial = "3104000000001234";
  const std::string challenge = "A1B2C3D4";
  const auto withSerial = [&](const std::string& frame, const std::string& grown) {
    // The length field counts characters in hex, 18 for the serial with one challenge (24) and 20
    // with two (32). The header's card-data length moves by the same growth.
    return Mutated(frame, "10" + serial, Hex2(grown.size()) + grown, static_cast<int>(grown.size() - serial.size()));
  };
  // This first message already has one challenge behind the serial, so the load after it must
  // bring two.
  Exchanged got = Send(withSerial(Mutated(kCpuTrade, "112300", "159200"), serial + challenge));
  ASSERT_EQ(got.Code(), "000000");
  // The city code stands twice in a load request. Mutated replaces only the first match, so the
  // second search takes in the 0046 before the code to reach the other place.
  const std::string load = Mutated(Mutated(kLoadRequest, "112300", "159200"), "00461123", "00461592");
  got = Send(withSerial(load, serial + challenge + challenge));
  EXPECT_EQ(got.Code(), "000000") << ::testing::PrintToString(server->Requests().back().problems);
  // INITIALIZE FOR LOAD of 5000 cents at terminal 000012345678, nothing before it.
  EXPECT_EQ(got.CardData(), "01" "00" "22" "805000020B01" "00001388" "000012345678" "10" "90");
  // The serial of the last message again: the challenge is missing.
  got = Send(withSerial(load, serial + challenge + challenge));
  EXPECT_EQ(got.Code(), cardserver_sim::kFormatRefused);
}

// The frame with its inner length field raised by one and signed again.
std::string InnerLengthPlusOne(const std::string& frame) {
  // From 58 on lies the inner length with the header and body. Signing after the length is raised
  // keeps the signature right, so only the length can cause the refusal. The outer length keeps
  // its value because no character is added.
  std::string inner = frame.substr(58);
  inner.replace(0, 4, Dec4(std::stoul(inner.substr(0, 4)) + 1));
  const std::string rest = frame.substr(4, 22) + Md5(inner + kRequestConstant) + inner;
  return Dec4(4 + rest.size()) + rest;
}

// A broken frame and the code that must come back for it. The frame is a function so that it is
// built inside the loop, under the trace with its name. The code is given only where it differs
// from kFormatRefused.
struct Violation {
  const char* name;
  std::function<std::string()> frame;
  const char* code = cardserver_sim::kFormatRefused;
};

TEST_F(CardServerFrames, EveryFieldOfTheWrongWidthIsRefused) {
  // Mutated and Frame fit the lengths and signature to the edit, so the refusal comes from the
  // field itself and not from a signature that no longer matches. Where characters leave the card
  // data, the delta takes its length along, -2 for the UID cut from 8 to 6. Replacing a text by
  // itself with a delta of 1 puts only that length out.
  const std::vector<Violation> cases = {
      {"merchant id of 19 digits", [] { return Mutated(kCpuTrade, "41110100100000600000", "4111010010000060000"); }},
      {"card number of 21 characters",
       [] { return Mutated(kCpuTrade, "3104000012345678    ", "310400001234567890123"); }},
      {"order id of 19 digits", [] { return Mutated(kCpuTrade, "20240301000000000017", "2024030100000000017"); }},
      {"no order id", [] { return Mutated(kCpuTrade, "20240301000000000017", ""); }},
      {"balance of 7 digits", [] { return Mutated(kCpuTrade, "000010005A112233", "00010005A112233"); }},
      {"UID of 6 characters", [] { return Mutated(kCpuTrade, "5A11223310", "5A112210", -2); }},
      {"serial shorter than its length field", [] { return Mutated(kCpuTrade, "3104000000001234", "310400000000123", -1); }},
      {"serial in lower case", [] { return Mutated(kCpuTrade, "3104000000001234", "31040000000012ab"); }},
      {"card-data length one too many", [] { return Mutated(kCpuTrade, "112300", "112300", 1); }},
      {"9 closing zeros",
       [] { return Frame(kCpuTrade.substr(62, kCpuTrade.size() - 63)); }},
      {"terminal id of 11 characters", [] { return Frame(kCpuTrade.substr(62), "00001234567"); }},
      {"inner length one too many", [] { return InnerLengthPlusOne(kCpuTrade); }},
      {"outer length without itself",
       [] { return Dec4(std::stoul(kCpuTrade.substr(0, 4)) - 4) + kCpuTrade.substr(4); }},
      {"unknown message type", [] { return Mutated(kCpuTrade, "110101", "110102"); }},
      {"signature in upper case",
       [] {
         // The digits are right and only their case differs. A request is refused for that, while
         // WellFormed accepts a reply signed in capitals.
         std::string frame = kCpuTrade;
         for (std::size_t i = 26; i < 58; ++i) frame[i] = static_cast<char>(std::toupper(frame[i]));
         return frame;
       },
       cardserver_sim::kSignatureRefused},
      {"page amount of 7 digits",
       [] { return Mutated(kLoadRequest, "0046112320240301120000" "00005000", "0045112320240301120000" "0005000"); }},
      {"page signature of 31 characters",
       [] { return Mutated(kLoadRequest, "0123456789abcdef0123456789ABCDEF", "0123456789abcdef0123456789ABCDE"); }},
      {"date-time with 49 zeros to 64",
       [] {
         // The 14 digits of the date-time and 50 zeros fill 64 characters; with 49 zeros there are
         // 63. The 01 in the search text pins the end of the field.
         return Mutated(kLoadRequest, "20240301120000" + std::string(50, '0') + "01",
                        "20240301120000" + std::string(49, '0') + "01");
       }},
      {"MAC1 of 31 characters",
       [] { return Mutated(kLoadCredit, "00AF374D79A5649923DE12C9C36D0D34", "00AF374D79A5649923DE12C9C36D0D3"); }},
      {"init data of 17 characters",
       [] { return Mutated(kDebitCredit, "777777777777777777000003E8", "77777777777777777000003E8"); }},
      {"TAC of 7 characters", [] { return Mutated(kLoadResult, "000000051A2B3C4D", "000000051A2B3C4"); }},
      {"card sequence of 9 digits", [] { return Mutated(kLoadResult, "000000051A2B3C4D", "00C40A224F8CDF60C"); }},
      {"card data in a result", [] { return Mutated(kLoadResult, "1A2B3C4D", "1A2B3C4D", 4); }},
      {"server sequence of 8 digits", [] { return Mutated(kM1WriteBack, "200000001", "20000001"); }},
      {"9 zeros before the fixed text",
       [] { return Mutated(kM1WriteBack, "0000000000" "00005555", "000000000" "00005555"); }},
      {"Shenzhen pass counter of 1 digit",
       [] { return Mutated(kSzCardInfo, "0000" "5A11223300000000", "000" "5A11223300000000"); }},
      {"Shenzhen serial field of 19 characters",
       [] { return Mutated(kSzLoad, "5A112233000000000000", "5A11223300000000000"); }},
      {"Shenzhen card number not padded", [] { return Mutated(kSzDebit, "328765432           ", "328765432"); }},
  };
  for (const Violation& c : cases) {
    SCOPED_TRACE(c.name);
    // One server takes all the cases, so its list grows with each round and the count has to be
    // read before sending.
    const std::size_t before = server->Requests().size();
    const std::string frame = c.frame();
    // Mutated answers "no ..." when its text is not in the frame. Such a string could be refused
    // as well and pass the case for the wrong reason, so the test stops here. Searching backwards
    // from 0 looks only at the start.
    ASSERT_NE(frame.rfind("no ", 0), 0u) << frame;
    const Exchanged got = Send(frame);
    EXPECT_TRUE(got.WellFormed()) << got.received;
    EXPECT_EQ(got.Code(), c.code);
    // 259 is the larger of the two minimum lengths, 255 and 259, so a refusal is long enough for
    // either kind of reply.
    EXPECT_GE(got.Text().size(), 259u);
    const auto requests = server->Requests();
    // A refused request is recorded too, with its problems listed.
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_FALSE(requests.back().Ok());
    EXPECT_FALSE(requests.back().problems.empty());
  }
}

}  // namespace
