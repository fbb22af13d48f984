// Card finding: classification by the search type, the serial of each card
// kind, the activation retry, and the search and activation answers checked
// before they are cut.
#include "CardStepsFixture.h"

namespace {

using city_test::CardStepsFixture;
using city_test::StepCity;
using sim::FromHex;

class FindCardTest : public CardStepsFixture {
 protected:
  // A card that answers the search and the activation with these replies
  // (whole terminal replies, status included; empty: no answer).
  void Answers(const std::string& search, const std::string& activation = {}) {
    auto card = std::make_shared<sim::ScriptedCard>();
    if (!search.empty()) card->Answer(FromHex("BC3600000100"), FromHex(search));
    if (!activation.empty()) card->Answer(FromHex("BC74000000"), FromHex(activation));
    sim->InsertCard(card);
  }
  StepCity city;
};

TEST_F(FindCardTest, ClearsTheCardMembersAndFindsAnM1Card) {
  sim->InsertCard(std::make_shared<sim::MifareClassicCard>(FromHex("0A1B2C3D"), 0x08));
  city.m_CardNo = "X";
  city.m_Blance = city.m_afterBlance = city.m_CardData = city.m_Random = city.m_Amt = city.m_OrderID = "X";
  city.m_Action = "4";
  city.m_bWritten = city.m_bLoadGranted = city.m_bCardChanged = 1;
  city.m_strRetinfo = "keep?";
  g_nCardKind = 4;
  g_bCpuCard = 1;
  city.FindCard();
  EXPECT_EQ(g_bCpuCard, 0);
  EXPECT_EQ(g_nCardKind, 1);
  EXPECT_EQ(city.m_CardSerial, "0A1B2C3D");
  // The issuer's rule with the sample root key; computed apart with openssl.
  EXPECT_EQ(city.m_M1Key, "C563A36EC96F");
  for (const std::string* cleared : {&city.m_CardNo, &city.m_Blance, &city.m_afterBlance, &city.m_CardData,
                                     &city.m_Random, &city.m_Amt, &city.m_OrderID, &city.m_Action})
    EXPECT_TRUE(cleared->empty());
  EXPECT_EQ(city.m_strRetinfo, std::string(120, '0'));
  EXPECT_EQ(city.m_bWritten + city.m_bLoadGranted + city.m_bCardChanged, 0);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"BCC7000000", "BC3600000100"}));
}

TEST_F(FindCardTest, TheTypeBeforeTheStatusDecides) {
  struct Row {
    const char* search;
    int cpu;  // -1: refused with 840002
    int kind;
    const char* serial;
  } rows[] = {
      {"0A0011223344089000", 0, 1, "11223344"},
      {"0A0011223344189000", 0, 1, "11223344"},
      {"0A0011223344889000", 0, 1, "11223344"},
      {"0A0011223344099000", 0, 1, "11223344"},
      {"0A0011223344009000", 0, 1, "11223344"},  // "00" at length - 6 only
      {"0A0011223344049000", 0, 1, "11223344"},
      {"0A001122334408209000", 1, 1, "3104000000001234"},  // "08" elsewhere is no M1 type
      {"0A00112233445566778899FF9000", 1, 4, "1122334455667788SONY00"},
      {"0A001122334455FF9000", 1, 4, "1122334455FF9000SONY00"},  // 20 characters
      {"0A0011223344FF9000", -1, 4, ""},                         // FF with 18
      {"0A0011223344FE9000", -1, 1, ""},
      {"0A00089000", -1, 1, ""},  // an M1 type without a serial
      {"089000", -1, 1, ""},      // no room for a type
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.search);
    Answers(row.search, "0D788070023104000000001234" "9000");
    if (row.cpu < 0) {
      ExpectError([&] { city.FindCard(); }, 840002);
      continue;
    }
    city.FindCard();
    EXPECT_EQ(g_bCpuCard, row.cpu);
    EXPECT_EQ(g_nCardKind, row.kind);
    EXPECT_EQ(city.m_CardSerial, row.serial);
  }
}

TEST_F(FindCardTest, CpuSerialComesFromTheAnswerToSelect) {
  struct Row {
    const char* yktno;
    const char* ats;  // with the terminal's status
    const char* serial;
  } rows[] = {
      {"310000", "0D788070023104000000001234" "9000", "3104000000001234"},
      {"318000", "0D788070023104000000001234" "9000", "0D788070023104000000001234"},
      {"310000", "0011223344556677" "9000", "0011223344556677"},         // exactly 20 characters
      {"310000", "0675778102809000", "5A112233" "8090" "00"},           // short, "7" at 2
      {"310000", "06757781029000", "5A112233" "9000" "00"},             // 14 characters
      {"310000", "06857781029000", nullptr},                            // short without "7"
      {"310000", "067577819000", nullptr},                              // "7" but too short
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ats);
    city.m_Yktno = row.yktno;
    Answers("0A005A112233209000", row.ats);
    if (!row.serial) {
      ExpectError([&] { city.FindCard(); }, 840002);
      continue;
    }
    city.FindCard();
    EXPECT_EQ(g_bCpuCard, 1);
    EXPECT_EQ(city.m_CardUid, "5A112233");
    EXPECT_EQ(city.m_CpuAts, std::string(row.ats).substr(0, std::string(row.ats).size() - 4));
    EXPECT_EQ(city.m_CardSerial, row.serial);
  }
}

TEST_F(FindCardTest, ActivationIsTriedOnceMoreWithoutAnotherReset) {
  InsertPurse();
  sim->LeaveFieldOn("BC74", {false, true, 0, nullptr});
  city.FindCard();
  EXPECT_EQ(city.m_CardSerial, "3104000000001234");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"BCC7000000", "BC3600000100", "BC74000000", "BC3600000100",
                                              "BC74000000"}));

  Answers("0A005A112233209000", "");
  ExpectError([&] { city.FindCard(); }, 840004);
  EXPECT_STREQ(MyRunTimeError(840004).what(), "进入工作状态失败");
  EXPECT_EQ(Sent().size(), 5u);
}

TEST_F(FindCardTest, NoCardOrAnIssuerKeyMissing) {
  sim->RemoveCard();
  ExpectError([&] { city.FindCard(); }, 840001);
  EXPECT_STREQ(MyRunTimeError(840001).what(), "无卡，请正确放置卡片！！！");
  EXPECT_STREQ(MyRunTimeError(840002).what(), "不支持的卡类型！！！");

  // Without the issuer's root key an M1 card cannot be read at all.
  LoadM1KeySettings(platform::OperatorSettings{});
  sim->InsertCard(std::make_shared<sim::MifareClassicCard>(FromHex("0A1B2C3D")));
  ExpectError([&] { city.FindCard(); }, 840002);
  LoadM1KeySettings(settings_);
}

}  // namespace
