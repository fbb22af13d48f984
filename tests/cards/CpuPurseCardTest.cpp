/*
 * Drives a simulated CPU purse card through the terminal's command frames and plays the host
 * beside it, both sides computing their MACs from one set of keys. A load or purchase selects
 * 3F01, initialises, then credits or debits; the test takes the counter and other session values
 * out of the initialise answer and builds the second command from them. Replies are compared as
 * hex strings, while the card object, shared with the terminal, is asked directly for balance,
 * counters and records. Other tests cover files, PINs, terminal commands and injected faults.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "ControlCityCards.h"
#include "CpuPurseCard.h"
#include "PurseCrypto.h"
#include "TerminalSim.h"

namespace {

using sim::Bytes;
using sim::FromHex;
using sim::ToHex;

// The card and the host side of the tests both take their keys from here, so a MAC made on one
// side can be checked on the other. The values fill the fields of CardKeys by position, so their
// order matters.
sim::CardKeys Keys() {
  return {FromHex("0123456789ABCDEFFEDCBA9876543210"), FromHex("7DD4FC5B3E3D48ADDBB83BDEC7F0453B"),
          FromHex("6F3F6841FEF3BEEB5AAAA6C0AFC0AEC0"), FromHex("0AA9EA0DB9D8165586CA937A9F43B662")};
}

// A purse card with 10.00 yuan and online counter 5, in a terminal reached
// over PC/SC (pass-through answers come with the terminal's "0A00").
class CpuPurseCardTest : public testing::Test {
 public:
  CpuPurseCardTest() {
    sim::CpuPurseCard::Setup setup;
    setup.keys = Keys();
    setup.balance = 1000;
    setup.onlineCounter = 5;
    card = std::make_shared<sim::CpuPurseCard>(setup);
    terminal.InsertCard(card);
  }

  std::string Send(const std::string& hex) { return ToHex(terminal.Process(FromHex(hex), sim::TerminalSim::Face::Pcsc)); }
  // A card command in the pass-through frame; the card's answer with its
  // status word (without the terminal's header and status).
  std::string Card(const std::string& apdu) {
    // Room for two hex digits and the terminating zero. The length counts bytes, half the hex
    // digits: 00A40000023F01 has 14 digits, so its frame is BCB6000007 followed by the command.
    char lc[3];
    std::snprintf(lc, sizeof lc, "%02X", static_cast<unsigned>(apdu.size() / 2));
    const std::string reply = Send("BCB60000" + std::string(lc) + apdu);
    // A framed answer has at least eight digits, four of header and four of terminal status. A
    // reply of another form comes back with a leading question mark, so a refused frame cannot
    // pass for a card's answer in a comparison.
    if (reply.size() < 8 || reply.substr(0, 4) != "0A00" || reply.substr(reply.size() - 4) != "9000") return "?" + reply;
    return reply.substr(4, reply.size() - 8);
  }

  // INITIALIZE FOR LOAD of 50.00 yuan at terminal 0A1B2C3D4E5F; the values
  // both sides bind, read back from the answer.
  sim::LoadValues InitLoad() {
    Card("00A40000023F01");
    // Lc 0B covers key index 01, the amount 00001388 (5000) and the six-byte terminal number. The
    // select before it is needed because the card answers 6985 to purse commands outside the
    // application.
    const Bytes answer = FromHex(Card("805000020B01000013880A1B2C3D4E5F"));
    // Sixteen bytes and the status word: balance in 0 to 3, online counter in 4 and 5, key version
    // and algorithm in 6 and 7, four more session bytes in 8 to 11, MAC1 in 12 to 15.
    EXPECT_EQ(answer.size(), 18u);
    // Numbers are big-endian, so 00 05 gives counter 5. Date and time are not in the answer; they
    // are fixed here and must equal the 20240229101500 sent with the credit, or the card refuses
    // the MAC2.
    sim::LoadValues v{sim::ReadBe32(answer.data()), 5000, static_cast<uint16_t>(answer[4] << 8 | answer[5]),
                      Bytes(answer.begin() + 8, answer.begin() + 12), FromHex("0A1B2C3D4E5F"), FromHex("20240229"),
                      FromHex("101500")};
    mac1 = Bytes(answer.begin() + 12, answer.begin() + 16);
    keyVersionAlgorithm = ToHex(Bytes(answer.begin() + 6, answer.begin() + 8));
    return v;
  }

  sim::TerminalSim terminal;
  std::shared_ptr<sim::CpuPurseCard> card;
  Bytes mac1;
  std::string keyVersionAlgorithm;
};

TEST_F(CpuPurseCardTest, LoadFollowsTheCardsOwnValues) {
  sim::LoadValues v = InitLoad();
  EXPECT_EQ(v.balance, 1000u);
  EXPECT_EQ(v.onlineCounter, 5);
  EXPECT_EQ(keyVersionAlgorithm, "0100");
  const Bytes session = sim::LoadSessionKey(Keys().load, v);
  EXPECT_EQ(mac1, sim::LoadMac1(session, v));

  const std::string tac = Card("805200000B20240229101500" + ToHex(sim::LoadMac2(session, v)));
  // v still holds balance 1000 and counter 5 from before the credit, and the TAC is computed over
  // those.
  EXPECT_EQ(tac, ToHex(sim::LoadTac(Keys().tac, v)) + "9000");
  EXPECT_EQ(card->Balance(), 6000u);
  EXPECT_EQ(card->OnlineCounter(), 6);
  EXPECT_EQ(Card("805C000204"), "000017709000");
  // The load record and the proof of the transaction that made the counter 6.
  ASSERT_EQ(card->Records(0x18).size(), 1u);
  // The record opens with counter 0005, the value before the load, and goes on to the amount
  // 00001388, type 02, terminal, date and time.
  EXPECT_EQ(ToHex(card->Records(0x18)[0]), "000500000000001388020A1B2C3D4E5F20240229101500");
  // The proof is looked up by type in P2 and by the counter after the transaction, hence 0006
  // where the record says 0005. tac already ends in 9000, so no status word is added here.
  EXPECT_EQ(Card("805A0002020006"), ToHex(sim::LoadMac2(session, v)) + tac);
  EXPECT_EQ(Card("805A0002020005"), "9406");
  EXPECT_EQ(Card("805A0006020006"), "9406");
}

TEST_F(CpuPurseCardTest, CreditRefusesWhatDoesNotMatchTheInitialise) {
  struct Case {
    const char* what;
    // The fixture is passed in and its members are public because a test class derived from it may
    // not reach protected members through a reference to the base.
    std::function<std::string(CpuPurseCardTest&, const sim::LoadValues&)> credit;
    const char* sw;
  };
  const auto good = [](const sim::LoadValues& v) { return sim::LoadMac2(sim::LoadSessionKey(Keys().load, v), v); };
  const Case cases[] = {
      {"MAC2 over another amount",
       [&](CpuPurseCardTest& t, sim::LoadValues v) {
         // v is a copy, so the change reaches the host's session key and MAC2 but not the 5000 the
         // card took at the initialise.
         v.amount = 5001;
         return t.Card("805200000B20240229101500" + ToHex(good(v)));
       },
       "9302"},
      {"MAC2 over another date",
       [&](CpuPurseCardTest& t, const sim::LoadValues& v) {
         // The MAC2 is the right one for 20240229, but the command says 20240301.
         return t.Card("805200000B20240301101500" + ToHex(good(v)));
       },
       "9302"},
      {"a second credit",
       [&](CpuPurseCardTest& t, const sim::LoadValues& v) {
         // This credit succeeds and uses up the initialise, so the identical command after it gets
         // 6985 and not the MAC error 9302.
         t.Card("805200000B20240229101500" + ToHex(good(v)));
         return t.Card("805200000B20240229101500" + ToHex(good(v)));
       },
       "6985"},
      {"3F00 selected in between",
       [&](CpuPurseCardTest& t, const sim::LoadValues& v) {
         t.Card("00A40000023F00");
         return t.Card("805200000B20240229101500" + ToHex(good(v)));
       },
       "6985"},
      {"a wrong length", [](CpuPurseCardTest& t, const sim::LoadValues&) { return t.Card("805200000A2024022910150011223344"); },
       "6700"},
  };
  for (const Case& c : cases) {
    CpuPurseCardTest& t = *this;
    const sim::LoadValues v = InitLoad();
    // Read anew for each case because one card serves them all: it holds 1000 until the double
    // credit lifts it to 6000, where the last two cases start.
    const uint32_t before = card->Balance();
    const std::string reply = c.credit(t, v);
    EXPECT_EQ(reply.substr(reply.size() - 4), c.sw) << c.what;
    // Only the first of two credits moves the balance.
    const uint32_t expected = std::string(c.what) == "a second credit" ? before + 5000 : before;
    EXPECT_EQ(card->Balance(), expected) << c.what;
  }
}

TEST_F(CpuPurseCardTest, PurseCommandsNeedTheApplication) {
  EXPECT_EQ(Card("805C000204"), "6985");
  EXPECT_EQ(Card("805000020B01000013880A1B2C3D4E5F"), "6985");
  Card("00A40000023F01");
  EXPECT_EQ(Card("805000020B02000013880A1B2C3D4E5F"), "9403");  // key index 02
  EXPECT_EQ(Card("805200000B2024022910150011223344"), "6985");    // no initialise
  // Activation ends the session and goes back to the master file.
  Send("BC74000000");
  EXPECT_EQ(Card("805C000204"), "6985");
}

TEST_F(CpuPurseCardTest, CorruptedMac1FailsOnlyOnce) {
  card->CorruptNextMac1();
  sim::LoadValues v = InitLoad();
  EXPECT_NE(mac1, sim::LoadMac1(sim::LoadSessionKey(Keys().load, v), v));
  v = InitLoad();
  EXPECT_EQ(mac1, sim::LoadMac1(sim::LoadSessionKey(Keys().load, v), v));
}

TEST_F(CpuPurseCardTest, PurchaseDebitsWithTheHostsMac1) {
  Card("00A40000023F01");
  const Bytes answer = FromHex(Card("805001020B01000000640A1B2C3D4E5F"));
  ASSERT_EQ(answer.size(), 17u);  // 15 bytes and the status word
  // The offline counter is in bytes 4 and 5 and the session bytes in 11 to 14. Unlike the values
  // of a load, these hold no balance.
  sim::PurchaseValues v{100,
                        static_cast<uint16_t>(answer[4] << 8 | answer[5]),
                        Bytes(answer.begin() + 11, answer.begin() + 15),
                        FromHex("0A1B2C3D4E5F"),
                        FromHex("00000102"),
                        FromHex("20240229"),
                        FromHex("101500")};
  const Bytes session = sim::PurchaseSessionKey(Keys().purchase, v);
  // Here the host proves itself first with MAC1 and the card answers with MAC2, the reverse of a
  // load. Lc 0F is four bytes of 00000102, four of date, three of time and four of MAC1.
  const std::string reply = Card("805401000F0000010220240229101500" + ToHex(sim::PurchaseMac1(session, v)));
  EXPECT_EQ(reply, ToHex(sim::PurchaseTac(Keys().tac, v)) + ToHex(sim::PurchaseMac2(session, v)) + "9000");
  EXPECT_EQ(card->Balance(), 900u);
  EXPECT_EQ(card->OfflineCounter(), 1);
  // The proof gives MAC2 before the TAC, while the debit answered the TAC first.
  EXPECT_EQ(Card("805A0006020001"), ToHex(sim::PurchaseMac2(session, v)) + ToHex(sim::PurchaseTac(Keys().tac, v)) + "9000");
}

TEST_F(CpuPurseCardTest, FilesRecordsAndPins) {
  card->SetBinary(0x05, FromHex("00112233445566778899"));
  card->SetRecords(0x1A, {FromHex("AA"), FromHex("BB")});
  card->SetPin(0x00, FromHex("241309"));
  card->SetData(FromHex("010203040506070809"));
  // The cases run in order on one card and later ones rely on earlier ones. In a binary read P1 is
  // 80 plus the file number, so 85 is file 05; in a record read P2 is the file number shifted left
  // by three plus 4, so 1A gives D4. The append pushes AA to record 2 and BB to 3. 6C0A names the
  // real size, 10 bytes, and 63C2 the two tries left.
  const std::pair<const char*, const char*> cases[] = {
      {"00A40000023F00", "9000"},
      {"00A40000023F02", "6A82"},
      {"00B0850000", "001122334455667788999000"},  // the whole file
      {"00B0850004", "001122339000"},
      {"00B0850020", "6C0A"},  // more than the file holds
      {"00B0960000", "6A82"},
      {"00B201D400", "AA9000"},
      {"00B203D410", "6A83"},
      {"00E200D00103", "9000"},  // appended: now record 1
      {"00B201D400", "039000"},
      {"00B203D400", "BB9000"},
      {"80CA000009", "0102030405060708099000"},
      {"0020000003241308", "63C2"},
      {"0020000003241309", "9000"},
      {"0020000106123456123456", "6A88"},  // no PIN of reference 01
      {"04D6850202EEFF", "9000"},          // secure messaging: the data as sent
      {"00B0850000", "0011EEFF445566778899" "9000"},
  };
  for (const auto& [apdu, expected] : cases) EXPECT_EQ(Card(apdu), expected) << apdu;
  // Three wrong PINs block it.
  for (int i = 0; i < 3; ++i) Card("0020000003000000");
  EXPECT_EQ(Card("0020000003241309"), "6983");
  EXPECT_EQ(Card("0084000004").size(), 12u);
}

TEST_F(CpuPurseCardTest, TerminalCommandsCarryTheSerialAndTheAnswerToSelect) {
  EXPECT_EQ(Send("BC3600000100"), "0A005A112233209000");
  EXPECT_EQ(Send("BC74000000"), "0D788070023104000000001234" "9000");
  EXPECT_EQ(Send("BC84000020").size(), 68u);
  EXPECT_EQ(Send("BCD00000080004FFFFFFFFFFFF"), "6D00");  // no M1 commands on a CPU card
}

TEST_F(CpuPurseCardTest, TerminalCommandFaultAnswersOnce) {
  // The fault waits for a command that starts with BC74, so the BC36 in between is answered
  // normally and does not use it up.
  card->FailNextTerminalCommand("BC74", FromHex("6A81"));
  EXPECT_EQ(Send("BC3600000100"), "0A005A112233209000");
  EXPECT_EQ(Send("BC74000000"), "6A81");
  EXPECT_EQ(Send("BC74000000"), "0D788070023104000000001234" "9000");
}

TEST(ShenZhenCardTest, PassThroughAnswersEndWithTheCardKindsOwnWord) {
  sim::TerminalSim terminal;
  terminal.InsertCard(sim::MakeControlShenZhenCard(Keys(), 1000));
  const auto send = [&](const std::string& hex) {
    return ToHex(terminal.Process(FromHex(hex), sim::TerminalSim::Face::Pcsc));
  };
  EXPECT_EQ(send("BC3600000100"), "0A005180000012345678FF9000");
  // The card's own 9000 is followed by BC00 in place of the terminal's 9000, so the fixture's Card
  // helper would not accept this reply.
  EXPECT_EQ(send("BCB600000700A40000023F01"), "0A009000BC00");
  EXPECT_EQ(send("BCB6000005805C000204"), "0A00000003E89000BC00");
}

TEST_F(CpuPurseCardTest, FailNextAnswersOnceWithoutEffect) {
  sim::LoadValues v = InitLoad();
  card->FailNext("8052", 0x6581);
  const std::string credit = "805200000B20240229101500" + ToHex(sim::LoadMac2(sim::LoadSessionKey(Keys().load, v), v));
  // Had this attempt reached the card's credit, the repeat would get 6985, as a second credit
  // does.
  EXPECT_EQ(Card(credit), "6581");
  EXPECT_EQ(Card(credit), ToHex(sim::LoadTac(Keys().tac, v)) + "9000");  // the session is still open
  EXPECT_EQ(card->Balance(), 6000u);
}

}  // namespace
