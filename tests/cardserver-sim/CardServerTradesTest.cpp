// Whole trades against the simulated cards: the test plays the card control,
// runs the server's command lists and scripts on the card, and the server
// checks MAC1, hands out MAC2 (the card checks it) and checks the TAC.
#include <gtest/gtest.h>

#include "CardServerFixture.h"
#include "CityPurseCards.h"
#include "CpuPurseCard.h"
#include "M1CityCards.h"
#include "MifareClassicCard.h"

namespace {

using namespace cardserver_test;
using sim::FromHex;
using sim::ToHex;

// Plays whole loads and debits between a simulated server and simulated CPU, M1 and Shenzhen
// cards, with the test as the control in the middle. A reply brings commands, one of the Run
// helpers executes them on the card, and the answers go into the next message, so the steps can't
// be swapped. Order ids, sequence numbers and trade times are cut from replies at fixed offsets
// and sent back. The trade tests then compare the card's own balance with the expected one and
// look at the requests and purse checks the server recorded.
constexpr const char* kOrder = "20240301000000000017";
// Opening balance of the trade cards. The expected results are worked out from it, so a debit of
// 300 must leave 700.
constexpr long long kBalance = 1000;

// The answer without its status word, which must say success.
std::string Data(const std::string& answer) {
  // A failed expectation does not stop the helper: with fewer than four characters the subtraction
  // wraps round and substr throws, which ends the test. An answer of just "9000" gives an empty
  // string.
  EXPECT_GE(answer.size(), 4u);
  EXPECT_EQ(answer.substr(answer.size() - 4), "9000") << answer;
  return answer.substr(0, answer.size() - 4);
}

// The answers (data and status word) of the commands of a CPU command list.
std::vector<std::string> RunList(sim::CpuPurseCard& card, const std::string& list) {
  std::vector<std::string> answers;
  const int count = std::stoi(list.substr(0, 2));
  // Skips the two decimal count digits and two more characters that are not looked at here. A list
  // without commands is thus just "0000".
  std::size_t at = 4;
  for (int i = 0; i < count; ++i) {
    // The length is hexadecimal and counts characters, not bytes: the seven-byte command
    // 00A40000023F00 has 14 characters and the length 0E.
    const std::size_t length = std::stoul(list.substr(at, 2), nullptr, 16);
    answers.push_back(ToHex(card.Apdu(FromHex(list.substr(at + 2, length)))));
    // Steps over the two length digits, the command and two characters after it that are not used:
    // 14 characters move on by 18.
    at += length + 4;
  }
  // Landing exactly on the end shows that the count and the lengths agree with the text; leftover
  // or missing characters are caught here.
  EXPECT_EQ(at, list.size()) << list;
  return answers;
}

// The result of an M1 card script, as the control returns it.
std::string RunM1Script(sim::MifareClassicCard& card, const std::string& script) {
  std::string result = "01" + Zeros(32);
  const std::string randomFlag = script.substr(34, 2);
  // Any flag but "00" asks for a random number, which is fetched before the commands run. Its byte
  // count is the script's first two digits, read as decimal, times 8: "02" asks for 16 bytes.
  // Without it the result holds a bare "00" in this place.
  if (randomFlag != "00") {
    const std::string random =
        ToHex(*card.TerminalCardCommand(FromHex("BC840000" + Hex2(std::stoul(script.substr(0, 2)) * 8))));
    result += randomFlag + Data(random);
  } else {
    result += "00";
  }
  const int count = std::stoi(script.substr(36, 2));
  std::size_t at = 38;
  std::size_t returned = 0;
  std::string collected;
  for (int i = 0; i < count; ++i) {
    const char flag = script[at];
    const char operation = script[at + 1];
    // Four hex digits that count characters, while the terminal card's command wants bytes, hence
    // the halving below: 0020 is 32 characters and 16 bytes.
    const std::size_t length = std::stoul(script.substr(at + 2, 4), nullptr, 16);
    const std::string data = script.substr(at + 6, length);
    const std::string command = (operation == '0' ? "BCD0048B" : "BCD10484") + Hex2(length / 2) + data;
    // The command runs and its status word is checked even when its flag asks for no answer.
    const std::string answer = Data(ToHex(*card.TerminalCardCommand(FromHex(command))));
    if (flag == '1') {
      // Counts just the answers sent back, so the number in the result can be smaller than the
      // script's command count.
      ++returned;
      collected += Hex4(answer.size()) + answer;
    }
    at += length + 6;
  }
  EXPECT_EQ(at, script.size());
  return result + Hex2(returned) + collected;
}

// A Shenzhen script's answer block: its head, "0000" or "FFFF", and the
// answers (data and status word) of the commands done.
std::string RunSzScript(sim::CpuPurseCard& card, const std::string& script) {
  std::string answers;
  std::string status = "0000";
  // The first 18 characters are the head, which is copied back unchanged. The position moves at
  // the end of the body, after a command has succeeded.
  for (std::size_t at = 18; at < script.size();) {
    const std::size_t length = std::stoul(script.substr(at, 4), nullptr, 16);
    const std::string answer = ToHex(card.Apdu(FromHex(script.substr(at + 4, length))));
    if (answer.substr(answer.size() - 4) != "9000") {
      // The first failure ends the script: later commands are not sent and the failing answer is
      // left out, so the block holds "FFFF" and the answers that came before it.
      status = "FFFF";
      break;
    }
    // The length includes the status word: a four-byte balance with 9000 behind it counts as 12
    // characters.
    answers += Hex4(answer.size()) + answer;
    at += length + 4;
  }
  return script.substr(0, 18) + status + answers;
}

// What the control reads from a CPU card before its first message.
struct CpuCardView {
  // Fixed values, not read from the card; ReadCpuCard fills in the other members.
  std::string csn = "5A112233";
  std::string serial = "3104000000001234";
  std::string file05, file15, cardNo, balance;

  // The lengths count hex characters, not bytes. The transaction request wants the eight extra
  // zeros before the closing "0000"; the load, debit and credit messages go without them.
  std::string Block(bool withZeros) const {
    return csn + Hex2(serial.size()) + serial + Hex2(file05.size()) + file05 + Hex2(file15.size()) + file15 +
           (withZeros ? Zeros(8) : "") + "0000";
  }
};

// The selections must come before the reads, because a read by short file id works in the selected
// directory: P1 85 reads file 05 under 3F00, P1 95 file 15 under 3F01. The balance arrives as four
// hex bytes and is kept as decimal digits, 000003E8 becoming 00001000.
CpuCardView ReadCpuCard(sim::CpuPurseCard& card) {
  CpuCardView view;
  Data(ToHex(card.Apdu(FromHex("00A40000023F00"))));
  view.file05 = Data(ToHex(card.Apdu(FromHex("00B0850000"))));
  Data(ToHex(card.Apdu(FromHex("00A40000023F01"))));
  view.file15 = Data(ToHex(card.Apdu(FromHex("00B0950000"))));
  view.balance = Dec8(std::stoll(Data(ToHex(card.Apdu(FromHex("805C000204")))), nullptr, 16));
  // Bytes 12 to 19 of file 05, as 16 hex characters.
  view.cardNo = view.file05.substr(24, 16);
  return view;
}

// One parameter row: the name becomes the end of the test's name, and debitListKind goes into the
// server's scenario before the trade.
struct CpuCase {
  const char* name;
  bool load;
  const char* debitListKind;
  long long amount;
};

// A plain TEST_F uses this fixture too, so the helpers must not call GetParam, which works in
// parameterised tests only. They take load and amount as arguments instead.
class CpuTrades : public CardServerFixture, public ::testing::WithParamInterface<CpuCase> {
 protected:
  // What the later steps need from the earlier ones. mac1 holds the card's whole initialise
  // answer, not just the MAC. initData stays empty unless a debit list gives two answers, and mac2
  // stays empty for a load.
  struct Trade {
    CpuCardView view;
    std::string amount, order1, middle, initData, mac1, tac, mac2;
  };

  // Transaction request, load or debit request, credit.
  Trade Run(sim::CpuPurseCard& card, bool load, long long amount) {
    Trade t;
    // Read before the trade, so that view.balance is the opening balance, which the result message
    // still has to carry afterwards.
    t.view = ReadCpuCard(card);
    t.amount = Dec8(amount);
    Exchanged got = Send("110101",
                         "112300" + std::string(kMerchant) + "00005555" + Pad20(t.view.cardNo) + Zeros(20) + "01" "01" +
                             kPosid + Zeros(9) + Zeros(16) + kOrder + Zeros(12) + t.view.balance,
                         t.view.Block(true));
    EXPECT_TRUE(got.WellFormed());
    EXPECT_EQ(got.Code(), "000000");
    t.order1 = got.At(144, 20);

    // Shared by the second request and the credit, so that both describe the same trade. The "01"
    // stands before the order in a debit and behind the 50 zeros in a load, which keeps both forms
    // equally long.
    t.middle = std::string("0099999999") + "01" + kPosid + Zeros(9) + Zeros(16) + (load ? "" : "01") + kOrder +
               kTradeTime + Zeros(50) + (load ? "01" : "") + Pad20(t.view.cardNo) + t.order1 + kTradeTime + t.amount;
    const std::string pageSignature = "00" "0046" "1123" + std::string(kTradeTime) + t.amount + kMerchant + "0032" +
                                      kPageSignature + "00005555";
    got = Send(load ? "201101" : "301101",
               "112300" + std::string(kMerchant) + (load ? pageSignature : "") + t.middle + t.view.balance,
               t.view.Block(false));
    EXPECT_EQ(got.Code(), "000000");
    EXPECT_GE(got.Text().size(), 259u);
    const std::vector<std::string> answers = RunList(card, got.CardData());
    if (load) {
      // Non-Xiamen load: a command without data first, then INITIALIZE FOR LOAD.
      EXPECT_EQ(answers.size(), 2u);
      EXPECT_EQ(answers.front(), "9000");
      // 32 characters are 16 bytes, from the balance and the counter at the front to MAC1 in the
      // last four. The answer is passed on whole.
      t.mac1 = Data(answers.back());
      EXPECT_EQ(t.mac1.size(), 32u);
    } else if (answers.size() == 2) {
      // With two answers the first must equal the first nine bytes of file 15, and it goes ahead
      // of the initialise answer in the credit message. With one answer initData stays empty and
      // that message is 18 characters shorter.
      t.initData = Data(answers.front());
      EXPECT_EQ(t.initData, t.view.file15.substr(0, 18));
      t.mac1 = Data(answers.back());
    } else {
      EXPECT_EQ(answers.size(), 1u);
      t.mac1 = Data(answers.front());
    }

    // Takes the initialise answer to the server, whose reply holds the command that changes the
    // purse. The card must run it next, as its MAC belongs to this initialise.
    got = Send(load ? "210101" : "310101",
               "112300" + std::string(kMerchant) + (load ? "00005555" : "") + t.middle + t.initData + t.mac1,
               t.view.Block(false));
    EXPECT_EQ(got.Code(), "000000") << ::testing::PrintToString(server->Requests().back().problems);
    // The list starts eight characters later in a debit reply. In both kinds the last 10
    // characters of the text lie behind it.
    const std::size_t listAt = load ? 353 : 361;
    EXPECT_EQ(got.At(listAt, got.Text().size() - 10 - listAt), got.CardData());
    const std::vector<std::string> credit = RunList(card, got.CardData());
    EXPECT_EQ(credit.size(), 1u);
    const std::string proof = Data(credit.front());
    // The TAC is the first four bytes. A debit adds the card's own MAC2 behind it, while in a load
    // MAC2 came from the server and has nothing to report.
    t.tac = proof.substr(0, 8);
    t.mac2 = load ? "" : proof.substr(8, 8);
    return t;
  }

  // The result message of the trade.
  Exchanged SendResult(const Trade& t, bool load, const std::string& flag, const std::string& after,
                       const std::string& tac, const std::string& mac2) {
    // The trade counter follows the four balance bytes in the initialise answer. It is sent in
    // decimal, so 0010 becomes 00000016.
    const std::string counter = Dec8(std::stoll(t.mac1.substr(8, 4), nullptr, 16));
    // The balance after, TAC and MAC2 come from the caller, not from the trade, so a test can
    // report values the card did not produce. A load message has no MAC2 field at all.
    return Send(load ? "220101" : "320101",
                "1123" + flag + "00" + kMerchant + "00005555" "0099999999" "01" + kPosid + Zeros(9) + Zeros(16) +
                    kOrder + kTradeTime + Zeros(50) + "01" + Pad20(t.view.cardNo) + t.order1 + kTradeTime + t.amount +
                    t.view.balance + after + counter + tac + (load ? "" : mac2),
                "");
  }
};

TEST_P(CpuTrades, CardWrittenAndResultVerified) {
  const CpuCase& c = GetParam();
  cardserver_sim::Scenario scenario;
  scenario.debitListKind = c.debitListKind;
  // Must be set before Run, because the server picks its debit list during the trade.
  server->SetScenario(scenario);
  const auto card = sim::MakeChongqingPurse(keys, kBalance);
  const Trade t = Run(*card, c.load, c.amount);
  const long long after = c.load ? kBalance + c.amount : kBalance - c.amount;
  EXPECT_EQ(card->Balance(), after);  // the card took MAC2 (load) or MAC1 (debit)
  EXPECT_TRUE(SendResult(t, c.load, "0", Dec8(after), t.tac, t.mac2).WellFormed());

  for (const auto& request : server->Requests())
    EXPECT_TRUE(request.Ok()) << request.type << ": " << ::testing::PrintToString(request.problems);
  const auto checks = server->PurseChecks();
  // One check comes from the credit request and one from the result message.
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_TRUE(checks[0].ok) << checks[0].detail;
  EXPECT_TRUE(checks[1].ok) << checks[1].detail;
  EXPECT_EQ(checks[1].orderId, t.order1);
  EXPECT_EQ(checks[1].detail.rfind("written:", 0), 0u) << checks[1].detail;
}

// With the empty prefix the lambda's text alone marks the case, as in
// CardWrittenAndResultVerified/Load. From 1000, the load must end at 6000 and both debits at 700.
INSTANTIATE_TEST_SUITE_P(, CpuTrades,
                         ::testing::Values(CpuCase{"Load", true, "01", 5000}, CpuCase{"Debit", false, "01", 300},
                                           CpuCase{"DebitWithInitData", false, "02", 300}),
                         [](const auto& info) { return std::string(info.param.name); });

// One result message to try. The alter flags each spoil a single value, zeroProof sends zeros for
// TAC and MAC2, and ok is the verdict expected from the server's newest purse check.
struct ResultCase {
  const char* name;
  bool load;
  const char* flag;
  bool alterAfter, alterTac, alterMac2, zeroProof;
  bool ok;
};

// Run really writes the card in these rows; the "not written" ones only say otherwise in the
// message. The server must then accept zeros as proof and refuse a real TAC.
TEST_F(CpuTrades, ResultsMustCarryWhatTheCardDid) {
  const std::vector<ResultCase> cases = {
      {"load as written", true, "0", false, false, false, false, true},
      {"load with another TAC", true, "0", false, true, false, false, false},
      {"load with another balance after", true, "0", true, false, false, false, false},
      {"load not written", true, "1", false, false, false, true, true},
      {"load not written with a TAC", true, "1", false, false, false, false, false},
      {"debit as written", false, "0", false, false, false, false, true},
      {"debit with another MAC2", false, "0", false, false, true, false, false},
      {"debit not written", false, "1", false, false, false, true, true},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new card for each row, since Run changes the balance and the expected value is worked out
    // from kBalance.
    const auto card = sim::MakeChongqingPurse(keys, kBalance);
    const Trade t = Run(*card, c.load, 300);
    // Changes the first character only, so the width stays and the value surely differs: 00001300
    // becomes 10001300. The text must not be empty, so alterMac2 fits debit rows only.
    const auto altered = [](std::string text) {
      text[0] = text[0] == '0' ? '1' : '0';
      return text;
    };
    std::string after = Dec8(c.load ? kBalance + 300 : kBalance - 300);
    std::string tac = c.zeroProof ? Zeros(8) : t.tac;
    std::string mac2 = c.zeroProof ? Zeros(8) : t.mac2;
    if (c.alterAfter) after = altered(after);
    if (c.alterTac) tac = altered(tac);
    if (c.alterMac2) mac2 = altered(mac2);
    // Counted after Run, which adds a check of its own, and on a server that keeps the checks of
    // earlier rows. The one check added from here on belongs to the result.
    const std::size_t before = server->PurseChecks().size();
    SendResult(t, c.load, c.flag, after, tac, mac2);
    const auto checks = server->PurseChecks();
    ASSERT_EQ(checks.size(), before + 1);
    EXPECT_EQ(checks.back().ok, c.ok) << checks.back().detail;
  }
}

// Builds its messages by hand because Run expects success at each step. The server has to refuse
// the credit and send no command, which leaves the purse at its opening balance.
TEST_F(CardServerFixture, CpuCreditWithAWrongMac1IsRefused) {
  const auto card = sim::MakeChongqingPurse(keys, kBalance);
  // Must come before the initialise list runs, as it spoils the next MAC1 the card makes.
  card->CorruptNextMac1();
  const CpuCardView view = ReadCpuCard(*card);
  Exchanged got = Send("110101",
                       "112300" + std::string(kMerchant) + "00005555" + Pad20(view.cardNo) + Zeros(20) + "01" "01" +
                           kPosid + Zeros(9) + Zeros(16) + kOrder + Zeros(12) + view.balance,
                       view.Block(true));
  const std::string order1 = got.At(144, 20);
  const std::string middle = std::string("0099999999") + "01" + kPosid + Zeros(9) + Zeros(16) + kOrder + kTradeTime +
                             Zeros(50) + "01" + Pad20(view.cardNo) + order1 + kTradeTime + "00000100";
  got = Send("201101",
             "112300" + std::string(kMerchant) + "00" "0046" "1123" + kTradeTime + "00000100" + kMerchant + "0032" +
                 kPageSignature + "00005555" + middle + view.balance,
             view.Block(false));
  // The initialise answer is the last one; a command without data runs ahead of it in a load list.
  const std::string mac1 = Data(RunList(*card, got.CardData()).back());
  got = Send("210101", "112300" + std::string(kMerchant) + "00005555" + middle + mac1, view.Block(false));
  EXPECT_EQ(got.Code(), cardserver_sim::kCardCheckFailed);
  EXPECT_EQ(got.CardData(), "0000");  // no command
  const auto checks = server->PurseChecks();
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].detail, "MAC1 does not verify");
  EXPECT_EQ(card->Balance(), kBalance);
}

// The parameter is true for a load and false for a debit, as in ShenZhenTrades.
class M1Trades : public CardServerFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(M1Trades, PurseWrittenByTheServersScripts) {
  const bool load = GetParam();
  cardserver_sim::Scenario scenario;
  // Load and debit send the same 201101 request below, so this switch is what makes the server's
  // script take money off.
  scenario.m1Debits = !load;
  server->SetScenario(scenario);
  const auto card = frontend_sim::MakeM1CityCard(frontend_sim::M1CityOf("ChongQing"), keys, kBalance);
  std::string image;
  // Five blocks of 16 bytes give 160 characters. With four blocks to a sector, the trailers 3 and
  // 7, which hold the keys, are left out.
  for (const int block : {0, 1, 4, 5, 6}) image += ToHex(card->Block(block));
  const std::string amount = Dec8(250);

  // The card number goes out blank; the server finds it in the block image and returns it. The "1"
  // between the zeros marks the request for a trade, where the card information test sends "0".
  Exchanged got = Send("110101",
                       "112300" + std::string(kMerchant) + "00005555" + Pad20("") + Zeros(20) + "02" "01" + kPosid +
                           Zeros(9) + Zeros(16) + Zeros(20) + Zeros(10) + "1" + Zeros(8) + "0",
                       "01" + Zeros(32) + image);
  ASSERT_EQ(got.Code(), "000000");
  const std::string cardNo = got.At(124, 20);
  const std::string order1 = got.At(144, 20);
  const std::string seq = got.At(180, 9);
  std::string tradeTime = got.At(64, 14);
  EXPECT_EQ(cardNo, Pad20("0169552957"));
  // This result tells the server the balance: its next reply must show 1000 although the request
  // carries zeros in that place.
  const std::string purseRead = RunM1Script(*card, got.CardData());

  got = Send("201101",
             "112300" + std::string(kMerchant) + Zeros(10) + "00005555" + Zeros(10) + "01" + kPosid + seq + Zeros(16) +
                 kOrder + tradeTime + Zeros(50) + "02" + cardNo + order1 + tradeTime + amount + Zeros(8),
             purseRead);
  ASSERT_EQ(got.Code(), "000000") << ::testing::PrintToString(server->Requests().back().problems);
  EXPECT_EQ(got.At(331, 8), Dec8(kBalance));
  // This script changes the purse. Its result is not sent on; block 8 is read straight from the
  // card instead and must hold 1250 or 750.
  RunM1Script(*card, got.CardData());
  const long long after = load ? kBalance + 250 : kBalance - 250;
  EXPECT_EQ(card->Value(8), after);

  // The result message carries the time of the latest reply, so it is read again before got is
  // overwritten.
  tradeTime = got.At(64, 14);
  // Counter, TAC and, in a debit, MAC2 are zeros, as this card gives no such proof.
  got = Send(load ? "220101" : "320101",
             "1123" "0" "00" + std::string(kMerchant) + "00005555" "0099999999" "01" + kPosid + Zeros(9) + Zeros(16) +
                 kOrder + tradeTime + Zeros(50) + "02" + cardNo + order1 + tradeTime + amount + Dec8(kBalance) +
                 Dec8(after) + Zeros(8) + Zeros(8) + (load ? "" : Zeros(8)),
             "");
  for (const auto& request : server->Requests())
    EXPECT_TRUE(request.Ok()) << request.type << ": " << ::testing::PrintToString(request.problems);
  const auto checks = server->PurseChecks();
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_TRUE(checks[0].ok) << checks[0].detail;
}

INSTANTIATE_TEST_SUITE_P(, M1Trades, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Load" : "Debit"); });

// The mark leads through the passes: "0" opens, the server answers "1" with a script, "2" brings
// the script's result and "3" ends. The second pass must carry the sequence number from the first
// reply.
TEST_F(CardServerFixture, M1CardInformationInTwoPasses) {
  const auto card = frontend_sim::MakeM1CityCard(frontend_sim::M1CityOf("ChongQing"), keys, 1234);
  std::string image;
  for (const int block : {0, 1, 4, 5, 6}) image += ToHex(card->Block(block));
  const auto pass = [&](const std::string& seq, const std::string& mark, const std::string& data) {
    return Send("110101",
                "112300" + std::string(kMerchant) + "00005555" + Pad20("") + Zeros(20) + "02" "01" + kPosid + seq +
                    Zeros(16) + Zeros(20) + Zeros(10) + "0" + Zeros(8) + mark,
                data);
  };
  Exchanged got = pass(Zeros(9), "0", "01" + Zeros(32) + image);
  EXPECT_EQ(got.At(244, 1), "1");
  const std::string seq = got.At(180, 9);
  got = pass(seq, "2", RunM1Script(*card, got.CardData()));
  EXPECT_EQ(got.Code(), "000000");
  EXPECT_EQ(got.At(244, 1), "3");
  EXPECT_EQ(got.At(124, 20), Pad20("0169552957"));
  EXPECT_EQ(got.At(236, 8), "00001234");
  EXPECT_EQ(got.At(80, 4), "0000");
}

class ShenZhenTrades : public CardServerFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(ShenZhenTrades, ScriptsWriteThePurse) {
  const bool load = GetParam();
  const auto card = sim::MakeShenZhenPurse(keys, kBalance);
  const std::string serial = "3104000000001234";
  const std::string amount = Dec8(500);

  // Card information: one script, then done.
  const auto infoPass = [&](const std::string& seq, const std::string& counter, const std::string& mark,
                            const std::string& data) {
    return Send("101101",
                "175502" + std::string(kMerchant) + "00005555" "01" "01" + kPosid + seq + Zeros(16) + Zeros(20) +
                    Zeros(10) + "0" + counter + mark,
                data, Zeros(9) + "1");
  };
  Exchanged got = infoPass(Zeros(9), "00", "0", serial);
  EXPECT_EQ(got.At(198, 1), "1");
  std::string seq = got.At(140, 9);
  got = infoPass(seq, "01", "2", RunSzScript(*card, got.CardData()));
  ASSERT_EQ(got.Code(), "000000");
  EXPECT_EQ(got.At(198, 1), "3");
  EXPECT_EQ(got.At(199, 9), "328765432");
  EXPECT_EQ(got.At(212, 8), Dec8(kBalance));
  // Kept now, because the trade passes overwrite got and still have to name this order.
  const std::string order = got.At(165, 20);

  // Load or debit: initialise, credit, done.
  std::string tradeTime = kTradeTime;
  // tradeTime is captured by reference, so a time set in the loop reaches the places in the next
  // message that carry it. Unlike in the CPU trades, a debit carries the page signature too.
  const auto tradePass = [&](const std::string& seq, const std::string& counter, const std::string& mark,
                             const std::string& data) {
    return Send(load ? "200101" : "300301",
                "175502" + std::string(kMerchant) + "00" "0046" "1755" + kTradeTime + amount + kMerchant + "0032" +
                    kPageSignature + "00005555" + Zeros(10) + "01" + kPosid + seq + Zeros(16) + order + tradeTime +
                    Zeros(50) + "01" + serial.substr(0, 10) + Zeros(10) + Pad20("328765432") + tradeTime + amount +
                    Dec8(kBalance) + counter + mark,
                data, Zeros(9) + "1");
  };
  got = tradePass(Zeros(9), "00", "0", serial);
  ASSERT_EQ(got.Code(), "000000") << ::testing::PrintToString(server->Requests().back().problems);
  EXPECT_EQ(got.At(341, 1), "1");
  seq = got.At(158, 9);
  // Counter "01" brings the answers of the first script and fetches the second; "02" brings those
  // of the second and fetches the end mark. A script starts at 342 and stops 10 characters before
  // the end of the text, hence 352.
  for (const char* counter : {"01", "02"}) {
    tradeTime = got.At(64, 14);
    got = tradePass(seq, counter, "2", RunSzScript(*card, got.At(342, got.Text().size() - 352)));
    ASSERT_EQ(got.Code(), "000000") << ::testing::PrintToString(server->Requests().back().problems);
  }
  const long long after = load ? kBalance + 500 : kBalance - 500;
  EXPECT_EQ(got.At(341, 1), "3");
  // The closing reply's data ends with the balance after the trade, 1500 or 500, and the card
  // itself must agree.
  EXPECT_EQ(got.CardData().substr(got.CardData().size() - 8), Dec8(after));
  EXPECT_EQ(card->Balance(), after);

  for (const auto& request : server->Requests())
    EXPECT_TRUE(request.Ok()) << request.type << ": " << ::testing::PrintToString(request.problems);
  const auto checks = server->PurseChecks();
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_TRUE(checks[0].ok) << checks[0].detail;
  EXPECT_TRUE(checks[1].ok) << checks[1].detail;
}

INSTANTIATE_TEST_SUITE_P(, ShenZhenTrades, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Load" : "Debit"); });

TEST_F(CardServerFixture, ShenZhenScriptThatFailedIsRefused) {
  const auto card = sim::MakeShenZhenPurse(keys, kBalance);
  // Refuses the balance command once with 6985, so the script stops there and its answer block
  // says "FFFF".
  card->FailNext("805C", 0x6985);
  const auto infoPass = [&](const std::string& seq, const std::string& counter, const std::string& mark,
                            const std::string& data) {
    return Send("101101",
                "175502" + std::string(kMerchant) + "00005555" "01" "01" + kPosid + seq + Zeros(16) + Zeros(20) +
                    Zeros(10) + "0" + counter + mark,
                data, Zeros(9) + "1");
  };
  Exchanged got = infoPass(Zeros(9), "00", "0", "3104000000001234");
  const std::string answer = RunSzScript(*card, got.CardData());
  EXPECT_EQ(answer.substr(18, 4), "FFFF");
  got = infoPass(got.At(140, 9), "01", "2", answer);
  EXPECT_EQ(got.Code(), cardserver_sim::kCardScriptFailed);
  // What is refused is the card's outcome, not the message: the request itself must still count as
  // well formed.
  EXPECT_TRUE(server->Requests().back().Ok());
}

}  // namespace
