// Initialise-for-load and the CPU credit against a simulated e-purse card and
// the simulated front-end, which checks MAC1 and the TAC and issues MAC2 with
// the card's keys: a value cut from a wrong place fails here.
#include "CardStepsFixture.h"
#include "PurseCrypto.h"
#include "city/ResultRecord.h"

namespace {

using city_test::CardStepsFixture;
using city_test::StepCity;
using sim::FromHex;
using sim::ToHex;

// Takes a CPU purse card from initialise-for-load to the credit, with the simulated card and
// front-end checking each other's codes. PrepareLoad brings a load to the point just before the
// credit; the tests then credit the card, disturb it or change the data, and look at the commands,
// the balance and the TAC. When the credit's answer is lost, the card is asked for proof of the
// transaction instead of being credited again. DeliverResult sends the saved result, so that the
// front-end also verifies the TAC.
const char* const kCredit = "BCB6000010805200000B";

// Each test starts with a purse of 1000 on the terminal. PrepareLoad must run before a fault aimed
// at the credit is set, and it clears the sent commands on return, so Sent() then starts with the
// credit.
class CreditCpuCardTest : public CardStepsFixture {
 protected:
  // The load up to the credit, as the exports run it: the card found and its
  // balance read, the card query (terminal number), the random, the
  // initialise for 50 yuan, the amount check (order id), the load (MAC2).
  CommCity& PrepareLoad(const std::string& cityName = "宁波") {
    ChangeCityObject(cityName);
    CommCity& city = *g_CurrentCity;
    city.FindCard();
    city.m_Blance = city.ReadBalance();
    city.m_CardNo = city_test::kCardNo;
    city.m_CardData = "CARDDATA0123";
    city.QueryCard("4");
    city.GetRandom();
    // 50 yuan is 5000 in the card's unit, so a successful credit leaves 1000 + 5000 = 6000.
    city.InitLoad(50);
    city.PreLoadCheck();
    city.DoLoad();
    Sent();
    return city;
  }

  // The result record delivered to the front-end: its 1311 as received.
  frontend_sim::ReceivedRequest DeliverResult() {
    EXPECT_TRUE(SendPendingResult(false));
    const auto requests = frontEnd_.Requests();
    EXPECT_EQ(requests.back().messageNo, "1311");
    return requests.back();
  }

  // The initialiser runs after the base fixture is constructed and before SetUp. Tests with
  // several rows assign a new purse for each, because a credit changes the balance and the
  // counter.
  std::shared_ptr<sim::CpuPurseCard> card = InsertPurse();
};

// 100 yuan becomes 10000, sent as 00002710 and kept as "00010000". Length 0B covers one byte of
// key index, four of amount and six of terminal number; with the five header bytes that makes the
// 0x10 in the terminal's command. The old m_InitReply must be replaced, not extended.
TEST_F(CreditCpuCardTest, InitialiseSendsAmountAndTerminalAndKeepsTheAnswer) {
  StepCity city;
  city.m_bLoad = 1;
  city.m_TermNo = "0A1B2C3D4E5F";
  city.m_InitReply = "OLD";
  FindCardAndSelect(city);
  city.InitLoad(100);
  EXPECT_EQ(Sent(), std::vector<std::string>{"BCB600001080500002" "0B01" "00002710" "0A1B2C3D4E5F"});
  EXPECT_EQ(city.m_Amt, "00010000");
  EXPECT_EQ(city.m_Atc, "0005");
  ASSERT_EQ(city.m_InitReply.size(), 32u);
  // After these 16 digits come eight of card random and eight of MAC1, 32 in total. A purchase
  // answers with 30.
  EXPECT_EQ(city.m_InitReply.substr(0, 16), "000003E800050100");  // balance, counter, key version, algorithm
  // MAC1 is the card's over what it was asked.
  sim::LoadValues v{1000, 10000, 5, FromHex(city.m_InitReply.substr(16, 8)), FromHex("0A1B2C3D4E5F"), {}, {}};
  EXPECT_EQ(city.m_InitReply.substr(24), ToHex(sim::LoadMac1(sim::LoadSessionKey(keys_.load, v), v)));

  city.m_bLoad = 0;  // purchase: P1 01
  city.InitLoad(1);
  EXPECT_EQ(Sent(), std::vector<std::string>{"BCB600001080500102" "0B01" "00000064" "0A1B2C3D4E5F"});
  EXPECT_EQ(city.m_InitReply.size(), 30u);
}

// A refusal by the card and an answer that is too short both give error 10, leaving one record
// each. Values that do not fit the command give 13 before anything is sent.
TEST_F(CreditCpuCardTest, InitialiseFailuresAreReportedAsCode10) {
  StepCity city;
  city.m_bLoad = 1;
  city.m_TermNo = "0A1B2C3D4E5F";
  FindCardAndSelect(city);
  card->FailNext("8050", 0x9403);
  ExpectError([&] { city.InitLoad(50); }, 10, "refused");
  EXPECT_TRUE(city.m_InitReply.empty());
  EXPECT_STREQ(MyRunTimeError(10).what(), "取Mac失败");

  auto scripted = std::make_shared<sim::ScriptedCard>(FromHex("9000"));
  // The status is 9000, but only 16 of the 32 digits are there, so a good status alone must not be
  // enough.
  scripted->Answer(FromHex("805000020B01000013880A1B2C3D4E5F"), FromHex("000003E8000501009000"));
  sim->InsertCard(scripted);
  ExpectError([&] { city.InitLoad(50); }, 10, "short answer");
  EXPECT_EQ(LogRecords(), 2u);  // one card report each

  // Values that would change the command's length are never sent.
  Sent();
  // Ten digits instead of twelve would leave the data one byte short of the length 0B.
  city.m_TermNo = "0A1B2C3D4E";
  ExpectError([&] { city.InitLoad(50); }, 13, "terminal number");
  city.m_TermNo = "0A1B2C3D4E5F";
  // 1000000 yuan is 100000000 in the card's unit, nine digits where m_Amt has eight.
  ExpectError([&] { city.InitLoad(1000000); }, 13, "amount of 9 digits");
  EXPECT_TRUE(Sent().empty());
}

TEST_F(CreditCpuCardTest, LoadReachesTheCardAndTheFrontEndAcceptsTheTac) {
  CommCity& city = PrepareLoad();
  city.CreditCpuCard();
  // The first 22 digits of m_LoadData are 11 bytes, seven of date and time and four of MAC2,
  // matching the length 0B.
  EXPECT_EQ(Sent(), std::vector<std::string>{kCredit + city.m_LoadData.substr(0, 22)});
  EXPECT_EQ(card->Balance(), 6000u);
  ASSERT_EQ(card->Transactions().size(), 1u);
  EXPECT_EQ(city.m_Tac, ToHex(card->Transactions()[0].tac));
  EXPECT_EQ(city.m_bWritten, 1);

  const frontend_sim::ReceivedRequest result = DeliverResult();
  ExpectFields(result, {{"strResult", "1"}, {"m_afterBlance", "00006000"}, {"m_Tac", city.m_Tac}});
  const auto checks = frontEnd_.PurseChecks();
  // One check is for MAC1 at the load and one for the TAC in the delivered result.
  ASSERT_EQ(checks.size(), 2u);
  for (const auto& check : checks) EXPECT_TRUE(check.ok) << check.messageNo << ": " << check.detail;
}

// The MAC must be spoilt before PrepareLoad, since the load request inside it is where the
// front-end refuses. The error is built from the reply code's text, so the messages are compared,
// and the purse must still hold 1000.
TEST_F(CreditCpuCardTest, FrontEndRefusesAWrongMac1) {
  card->CorruptNextMac1();
  try {
    PrepareLoad();
    ADD_FAILURE() << "the load was granted";
  } catch (const MyRunTimeError& e) {
    EXPECT_STREQ(e.what(), MyRunTimeError(std::string("012059")).what());
  }
  ASSERT_FALSE(frontEnd_.PurseChecks().empty());
  EXPECT_EQ(frontEnd_.PurseChecks().back().detail, "MAC1 does not verify");
  EXPECT_EQ(card->Balance(), 1000u);
}

// Here m_LoadData already begins with the card command's header, so 32 digits are sent: five
// header bytes and eleven of data, 0x10 in total. Adding the usual header would double it.
TEST_F(CreditCpuCardTest, TaizhouSendsTheFrontEndsWholeCommand) {
  CommCity& city = PrepareLoad("台州");
  EXPECT_EQ(city.m_LoadData.substr(0, 10), "805200000B");
  city.CreditCpuCard();
  EXPECT_EQ(Sent(), std::vector<std::string>{"BCB6000010" + city.m_LoadData.substr(0, 32)});
  EXPECT_EQ(card->Balance(), 6000u);
  EXPECT_EQ(city.m_Tac, ToHex(card->Transactions()[0].tac));
}

// The credit has taken effect, so only the proof may follow; a second credit would load twice. The
// proof names counter 0006, one above the 0005 of the initialise. If it gets no answer, the card
// is reset, searched, activated and selected before the proof is asked for again.
TEST_F(CreditCpuCardTest, ALostAnswerIsRecoveredByTheProof) {
  struct Row {
    const char* name;
    sim::TerminalSim::FieldChange change;
    std::vector<std::string> after;  // commands after the credit
  } rows[] = {
      {"answer lost, card still there", {true, true, 0, nullptr}, {"BCB6000008805A0002020006" "08"}},
      {"card taken away after the credit, put back",
       {true, true, 1, nullptr},
       {"BCB6000008805A0002020006" "08", "BCC7000000", "BC3600000100", "BC74000000", "BCB600000700A40000023F01",
        "BCB6000008805A0002020006" "08"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    card = InsertPurse();
    frontEnd_.ClearRequests();
    CommCity& city = PrepareLoad();
    sim->LeaveFieldOn(kCredit, row.change);
    city.CreditCpuCard();
    std::vector<std::string> sent = Sent();
    ASSERT_FALSE(sent.empty());
    // Removes the credit itself, leaving the recovery commands to compare.
    sent.erase(sent.begin());
    EXPECT_EQ(sent, row.after);
    EXPECT_EQ(city.m_bWritten, 1);
    EXPECT_EQ(city.m_Tac, ToHex(card->Transactions().at(0).tac));
    ExpectFields(DeliverResult(), {{"strResult", "1"}, {"m_Tac", city.m_Tac}});
  }
}

TEST_F(CreditCpuCardTest, ACreditThatCannotBeProvenFailsWith11) {
  struct Row {
    const char* name;
    // Run only after the row's purse is inserted and its load prepared. The lambdas capture this,
    // so card means the current row's purse, not the one present when the table was built.
    std::function<void()> fault;
    int cardChanged;
  } rows[] = {
      {"wrong MAC2", [this] { card->FailNext("8052", 0x9302); }, 0},
      {"card taken away before the credit, not put back",
       [this] { sim->LeaveFieldOn(kCredit, {false, true, -1, nullptr}); }, 0},
      {"another card put on the terminal",
       [this] {
         sim::CpuPurseCard::Setup other;
         other.keys = keys_;
         // The keys are the same, so the serial is what sets this card apart.
         other.serial = FromHex("3104000000009999");
         sim->LeaveFieldOn(kCredit, {false, true, 0, std::make_shared<sim::CpuPurseCard>(other)});
       },
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    card = InsertPurse();
    CommCity& city = PrepareLoad();
    const std::size_t reportsBefore = LogRecords();
    row.fault();
    ExpectError([&] { city.CreditCpuCard(); }, 11, row.name);
    EXPECT_EQ(city.m_bWritten, 0);
    EXPECT_EQ(city.m_bCardChanged, row.cardChanged);
    // Reads the purse the load was prepared for, even in the row where another card now lies on
    // the terminal.
    EXPECT_EQ(card->Balance(), 1000u);
    // Credit, first proof, and the swap or the second proof: three reports.
    EXPECT_EQ(LogRecords() - reportsBefore, 3u);
  }
}

// A load uses 22 digits and a purchase 30, after a header that Taizhou's data already contains;
// surplus digits at the end are dropped. The purchase length is 5 + 15 = 20 bytes, hence 0x14.
TEST_F(CreditCpuCardTest, CommandFormsByKindAndCardSystem) {
  struct Row {
    const char* yktno;
    bool load;
    const char* loadData;
    const char* command;
  } rows[] = {
      {"310000", true, "2024022910150011223344FFFF", "BCB6000010805200000B" "2024022910150011223344"},
      {"318000", true, "805200000B2024022910150011223344FF", "BCB6000010" "805200000B2024022910150011223344"},
      {"310000", false, "00000102202402291015001122334455",
       "BCB6000014805401000F" "000001022024022910150011223344"},
      {"318000", false, "805401000F00000102202402291015001122334455",
       "BCB6000014" "805401000F000001022024022910150011223344"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    auto scripted = std::make_shared<sim::ScriptedCard>(FromHex("6A82"));
    // Skips the ten digits of the terminal's own header. The scripted card answers exactly this
    // command and gives 6A82 to others.
    const std::string apdu = std::string(row.command).substr(10);
    scripted->Answer(FromHex(apdu), FromHex("A1B2C3D4" "9000"));
    sim->InsertCard(scripted);
    // The conversion to std::string makes this compare text; two const char* would compare
    // addresses.
    CommCity& city = city_test::ReadyCard(row.yktno == std::string("318000") ? "台州" : "宁波", true);
    city.m_bLoad = row.load ? 1 : 0;
    city.m_Action = row.load ? "4" : "1";
    city.m_LoadData = row.loadData;
    city.CreditCpuCard();
    EXPECT_EQ(Sent().at(0), row.command);
    // m_CreditData keeps the header for Taizhou and leaves it out for the other system.
    EXPECT_EQ(city.m_CreditData, apdu.substr(row.yktno == std::string("318000") ? 0 : 10));
    EXPECT_EQ(city.m_Tac, "A1B2C3D4");
  }
}

// The data are two digits short, of the right length with a G among them, and empty. Each gives
// error 11 with no command sent.
TEST_F(CreditCpuCardTest, LoadDataThatCannotFormTheCommandIsNeverSent) {
  StepCity city;
  city.m_bLoad = 1;
  for (const std::string& data : {std::string("20240229101500112233"), std::string("2024022910150011223G44"),
                                  std::string()}) {
    city.m_LoadData = data;
    ExpectError([&] { city.CreditCpuCard(); }, 11, data);
  }
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
