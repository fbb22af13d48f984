// Every request as the simulated front-end cut it, field by field, and the
// reply fields the client took from its answer.
#include <gtest/gtest.h>

#include "CityFixture.h"
#include "city/DiagnosticRecords.h"
#include "city/ResultRecord.h"
#include "terminal/MyRunTimeError.h"

namespace {

using city_test::CityFixture;
using city_test::ReadyCard;
using namespace city_test;

// Drives one client operation at a time from a prepared card and compares the request the
// simulator received, by field name, with literal values. The helpers build the expected list: a
// common head, then blank reserved fields or the message's own fields. After the exchange the
// tests compare the client's members with the content the simulator answered with, often after
// clearing or overwriting them so that an old value cannot pass. Load results and diagnostic
// reports take another way: a result is held back until it is asked for, and a report is read from
// the log.
class FrontEndRequestsTest : public CityFixture {
 protected:
  // Uses EXPECT because ASSERT cannot return from a function with a result. With no request it
  // gives back an empty one instead of calling front() on an empty vector. Reading does not clear
  // the simulator's list, so a test may call this repeatedly.
  frontend_sim::ReceivedRequest OnlyRequest() {
    const auto requests = sim_.Requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? frontend_sim::ReceivedRequest{} : requests.front();
  }

  // The seven fields that open the card query, load request, amount check, load, card lock and
  // load result. The last three are the terminal's own and the same for all cities; the resent
  // load does not use this list.
  std::vector<std::pair<std::string, std::string>> Head(const std::string& yktno, const std::string& cityno,
                                                        const std::string& cardNo, const std::string& phType) const {
    return {{"m_Yktno", yktno},         {"m_Cityno", cityno},      {"m_CardNo", cardNo},
            {"strCardPhType", phType},  {"g_strPosid", kPosid},    {"g_strMeroid", Meroid()},
            {"g_strProxyoid", Proxyoid()}};
  }

  // Appends without replacing: a name present in both lists stays in twice with both values, so it
  // cannot serve to override a field from Head or BlankReserved.
  static std::vector<std::pair<std::string, std::string>> With(std::vector<std::pair<std::string, std::string>> a,
                                                               const std::vector<std::pair<std::string, std::string>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  // Suits messages whose R4 is one field. The amount check splits its R4 into a head, PosVer and
  // PosType, and so spells the reserved fields out itself.
  static std::vector<std::pair<std::string, std::string>> BlankReserved() {
    const std::string blanks(20, ' ');
    return {{"R1", blanks}, {"R2", blanks}, {"R3", blanks}, {"R4", blanks}, {"R5", blanks}};
  }
};

TEST_F(FrontEndRequestsTest, CardQueryOfACpuCardAndTheFieldsItTakes) {
  CommCity& city = ReadyCard("青岛", true);
  // An old date, so that the last check shows the work date was replaced by the one in the reply.
  g_strWorkDate = "20200101";
  city.QueryCard("4");
  ExpectFields(OnlyRequest(), With(With(Head("266000", "1532", kCardNo, "01"), BlankReserved()),
                                   {{"m_Action", "4"}, {"m_CardData", "CARDDATA0123"}}));
  // Field answers with this marker when the request has no such field, which proves the terminal
  // data was left out, not sent blank.
  EXPECT_EQ(OnlyRequest().Field("g_strPosData"), "<missing g_strPosData>");

  const auto content = sim_.Content();
  EXPECT_EQ(city.m_TermNo, content.termNo);
  EXPECT_EQ(city.m_LoadPin, content.loadPin);
  // For this CPU card the data is the terminal number followed directly by the PIN; the client
  // keeps the whole as well as both parts.
  EXPECT_EQ(city.m_LoadData, content.termNo + content.loadPin);
  EXPECT_EQ(city.m_strReserved1, content.reserved[0]);
  EXPECT_EQ(city.m_bLoad, 1);
  EXPECT_EQ(g_strWorkDate.Get(), content.date);
}

TEST_F(FrontEndRequestsTest, CardQueryOfAnM1CardCarriesTheTerminalDataForTwoCardSystems) {
  // Xiamen and Harbin need the terminal data in the query, Ningbo and Taizhou do not. The load
  // message has a different set, in which Taizhou joins the first two, so the two rules must not
  // be merged.
  struct Row {
    const char* city;
    const char* yktno;
    bool posData;
  } rows[] = {{"厦门", "361000", true}, {"哈尔滨", "150000", true}, {"宁波", "310000", false}, {"台州", "318000", false}};
  for (const Row& row : rows) {
    sim_.ClearRequests();
    CommCity& city = ReadyCard(row.city, false);
    city.QueryCard("5");
    const auto request = OnlyRequest();
    ExpectFields(request, {{"m_Yktno", row.yktno}, {"strCardPhType", "02"}, {"m_Action", "5"},
                           {"m_CardData", "CARDDATA0123"}});
    EXPECT_EQ(request.Field("g_strPosData"), row.posData ? kPosData : "<missing g_strPosData>") << row.yktno;
    EXPECT_EQ(city.m_M1Blocks, sim_.Content().m1Blocks);
  }
}

TEST_F(FrontEndRequestsTest, CardQueryOfAShenzhenCardSendsBlankNumberAndTheSerial) {
  CommCity& city = ReadyCard("深圳", true);
  // Kind 4 turns the medium type into 03, although the card was prepared as a CPU card.
  g_nCardKind = 4;
  // A reserved field of the wrong width, too short or empty, goes out as 20 blanks and does not
  // stop the request.
  city.m_strReserved2 = "short";
  city.m_strReserved4.clear();
  city.QueryCard("1");
  // The card number is 20 blanks, and the 16-character serial takes the place of the usual card
  // data. The card lock further down sends the real number together with the serial.
  ExpectFields(OnlyRequest(), With(With(Head("518000", "1755", std::string(20, ' '), "03"), BlankReserved()),
                                   {{"m_Action", "1"}, {"m_CardData", "0A1B2C3D4E5F6071"}}));
  EXPECT_EQ(city.m_bLoad, 0);
}

TEST_F(FrontEndRequestsTest, LoadRequestAndTheSecondGroupInTheReservedFields) {
  CommCity& city = ReadyCard("宁波", false);
  // Cleared so that the amount in the request can only come from the argument: 50.0 becomes 5000
  // hundredths, written as 00005000.
  city.m_Amt.clear();
  city.RequestLoad(50.0);
  ExpectFields(OnlyRequest(), With(With(Head("310000", "1574", kCardNo, "02"), BlankReserved()),
                                   {{"m_Amt", "00005000"},
                                    {"m_Blance", "00001000"},
                                    {"m_Action", "4"},
                                    {"m_Random", kRandom},
                                    {"m_CardData", "CARDDATA0123"}}));
  const auto content = sim_.Content();
  EXPECT_EQ(city.m_strRetinfo, content.retinfo);
  EXPECT_EQ(city.m_LoadData, content.loadRequestData);
  // These six values come out of the reply's reserved fields, and are taken only when the request
  // is granted.
  EXPECT_EQ(city.m_ScriptFlag, content.scriptFlag);
  EXPECT_EQ(city.m_Confirm1, content.confirm1);
  EXPECT_EQ(city.m_Confirm2, content.confirm2);
  EXPECT_EQ(city.m_Confirm3, content.confirm3);
  EXPECT_EQ(city.m_strPosSeq, content.posSeq);
  EXPECT_EQ(city.m_strPrelocalseq, content.prelocalseq);
  // Ningbo's card data stays as it was; the next test shows a city where the reply changes it.
  EXPECT_EQ(city.m_CardData, "CARDDATA0123");
}

TEST_F(FrontEndRequestsTest, LoadRequestBlanksAMissingBalanceAndRandom) {
  CommCity& city = ReadyCard("长春", false);
  city.m_Blance.clear();
  // Four characters where 64 are expected: the value is replaced by blanks as a whole, not padded.
  // The empty balance likewise becomes 8 blanks.
  city.m_Random = "1234";
  // Half a unit is 50 hundredths, so leading zeros fill the field to 00000050.
  city.RequestLoad(0.5);
  ExpectFields(OnlyRequest(), {{"m_Amt", "00000050"}, {"m_Blance", std::string(8, ' ')},
                               {"m_Random", std::string(64, ' ')}});
  // Changchun and Shaoxing put the returned information before their card data.
  EXPECT_EQ(city.m_CardData, sim_.Content().retinfo + "CARDDATA0123");
}

TEST_F(FrontEndRequestsTest, HarbinSendsNoLoadRequestButKeepsTheAmount) {
  CommCity& city = ReadyCard("哈尔滨", false);
  city.m_Amt.clear();
  // Although nothing is sent, this call must come before PreLoadCheck, since it stores the amount:
  // 20.0 becomes 00002000, which the amount check then carries.
  city.RequestLoad(20.0);
  EXPECT_TRUE(sim_.Requests().empty());
  EXPECT_EQ(city.m_Amt, "00002000");
  city.PreLoadCheck();
  ExpectFields(OnlyRequest(), {{"m_Yktno", "150000"}, {"m_Amt", "00002000"}});
}

TEST_F(FrontEndRequestsTest, AmountCheckOfAnUnfinishedOrderAndTheOrderIdItGets) {
  CommCity& city = ReadyCard("青岛", true);
  // Action 8 marks an unfinished order. The order's number, flag and card face number then travel
  // in R3, the head of R4 and R5, filled with blanks on the right.
  city.m_Action = "8";
  city.m_BuOrderID = "BU0000000000000001";
  city.m_BuOrderFlagID = "FLAG77";
  city.m_BuCardFaceNo = "FACE123";
  city.m_OrderID.clear();
  // Reset by the amount check to 10000000, so the balance left by an earlier load cannot be
  // mistaken for this one's.
  city.m_afterBlance = "00009999";
  g_strWorkDate = "20200101";
  city.PreLoadCheck();
  ExpectFields(OnlyRequest(), With(Head("266000", "1532", kCardNo, "01"),
                                   {{"m_Amt", "00005000"},
                                    {"m_Action", "8"},
                                    {"R1", std::string(20, ' ')},
                                    {"R2", std::string(20, ' ')},
                                    {"R3", "BU0000000000000001  "},
                                    {"R4head", "FLAG77    "},
                                    {"PosVer", kPosVer},
                                    {"PosType", kPosType},
                                    {"R5", "FACE123             "}}));
  // The order id is handed out by the front-end here and is what the following load sends.
  EXPECT_EQ(city.m_OrderID, sim_.LastOrderId());
  EXPECT_EQ(city.m_OrderID.size(), 20u);
  EXPECT_EQ(city.m_afterBlance, "10000000");
  EXPECT_EQ(g_strWorkDate.Get(), sim_.Content().date);
}

TEST_F(FrontEndRequestsTest, LoadOfACpuCardCarriesTheInitialiseAnswer) {
  CommCity& city = ReadyCard("南昌", true);
  city.DoLoad();
  // With action 4 the reserved fields stay blank. The card's answer to the initialise step closes
  // the list, which an M1 card's load does not have.
  ExpectFields(OnlyRequest(), With(With(Head("330000", "1791", kCardNo, "01"), BlankReserved()),
                                   {{"m_Amt", "00005000"},
                                    {"m_Blance", "00001000"},
                                    {"m_Action", "4"},
                                    {"m_OrderID", kOrderId},
                                    {"m_Random", kRandom},
                                    {"m_CardData", "CARDDATA0123"},
                                    {"m_InitReply", kInitReply}}));
  const auto content = sim_.Content();
  EXPECT_EQ(city.m_Confirm1, content.confirm1);
  EXPECT_EQ(city.m_Confirm2, content.confirm2);
  EXPECT_EQ(city.m_Confirm3, content.confirm3);
  EXPECT_EQ(city.m_strPosSeq, content.posSeq);
  EXPECT_EQ(city.m_strPrelocalseq, content.prelocalseq);
  EXPECT_EQ(city.m_strRetinfo, content.retinfo);
  EXPECT_EQ(city.m_LoadData, content.loadData);
  EXPECT_EQ(city.m_strReserved1, content.reserved[0]);
  // Set by a granted load; the fields above are taken from the same reply.
  EXPECT_EQ(city.m_bLoadGranted, 1);
}

TEST_F(FrontEndRequestsTest, LoadOfAnM1CardCarriesTheTerminalDataForThreeCardSystems) {
  struct Row {
    const char* city;
    bool posData;
  } rows[] = {{"台州", true}, {"厦门", true}, {"哈尔滨", true}, {"重庆", false}};
  // Chongqing is the counterexample: its M1 load goes out without terminal data, while the other
  // three cities include it.
  for (const Row& row : rows) {
    sim_.ClearRequests();
    ReadyCard(row.city, false).DoLoad();
    const auto request = OnlyRequest();
    ExpectFields(request, {{"strCardPhType", "02"}, {"m_CardData", "CARDDATA0123"}});
    EXPECT_EQ(request.Field("g_strPosData"), row.posData ? kPosData : "<missing g_strPosData>") << row.city;
    EXPECT_EQ(request.Field("m_InitReply"), "<missing m_InitReply>");
  }
}

TEST_F(FrontEndRequestsTest, ResentLoadOfAnUnfinishedOrderSharesTheDateTimeOfTheFirst) {
  UseFakeTime();
  CommCity& city = ReadyCard("重庆", true);
  city.m_Action = "8";
  city.m_BuOrderID = "BU42";
  city.m_BuOrderFlagID = "FLAG77";
  // The retry code answers the first message only. The resent one has no plan and gets the normal
  // good answer, so DoLoad ends without an exception.
  sim_.Plan("1309", {"100013"});
  city.DoLoad();
  const auto requests = sim_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].messageNo, "1309");
  EXPECT_EQ(requests[1].messageNo, "1317");
  // The second message repeats the date-time of the first instead of taking a new one, although
  // time has passed in between.
  EXPECT_EQ(requests[1].dateTime, requests[0].dateTime);
  // The load puts the order number in R2 with zeros on the left: BU42 becomes 16 zeros and BU42.
  // The amount check places it in R3 with blanks on the right, so the two paddings must be kept
  // apart.
  ExpectFields(requests[0], {{"R2", "0000000000000000BU42"}, {"R3", "FLAG77              "}});
  ExpectFields(requests[1], {{"m_Yktno", "400000"},
                             {"m_Cityno", "1123"},
                             {"g_strPosid", kPosid},
                             {"g_strProxyoid", Proxyoid()},
                             {"m_Amt", "00005000"},
                             {"m_Blance", "00001000"},
                             {"m_Action", "8"},
                             {"m_OrderID", kOrderId},
                             {"loadKind", "1"},
                             {"R1", std::string(20, ' ')},
                             {"R1again", std::string(20, ' ')},
                             {"R2", "0000000000000000BU42"},
                             {"R3", "FLAG77              "},
                             {"R4", std::string(20, ' ')},
                             {"g_strDllVer", "2.0.1.7             "}});
}

TEST_F(FrontEndRequestsTest, ResentPurchaseHasLoadKindTwo) {
  UseFakeTime();
  CommCity& city = ReadyCard("绍兴", true);
  // A purchase, action 1, is resent with load kind 2, while the unfinished load above, action 8,
  // had kind 1.
  city.m_Action = "1";
  sim_.Plan("1309", {"100013"});
  city.DoLoad();
  ASSERT_EQ(sim_.Requests().size(), 2u);
  ExpectFields(sim_.Requests()[1], {{"m_Action", "1"}, {"loadKind", "2"}});
}

TEST_F(FrontEndRequestsTest, CardLockOfAShenzhenCard) {
  CommCity& city = ReadyCard("深圳", true);
  // The sequence and the terminal data are part of this message, and the random number follows
  // them; the serial again stands in as card data.
  city.m_strPosSeq = "0000000077";
  city.SZLockCard();
  ExpectFields(OnlyRequest(), With(With(Head("518000", "1755", kCardNo, "01"), BlankReserved()),
                                   {{"m_Action", "4"},
                                    {"m_strPosSeq", "0000000077"},
                                    {"g_strPosData", kPosData},
                                    {"m_Random", kRandom},
                                    {"m_CardData", "0A1B2C3D4E5F6071"}}));
  // The data and returned information are kept for the caller, as with a load, but come from the
  // lock reply.
  EXPECT_EQ(city.m_LoadData, sim_.Content().lockData);
  EXPECT_EQ(city.m_strRetinfo, sim_.Content().retinfo);
  EXPECT_EQ(city.m_strReserved1, sim_.Content().reserved[0]);
}

TEST_F(FrontEndRequestsTest, CardLockRightAfterTheCardQueryBlanksRandomAndSequence) {
  CommCity& city = ReadyCard("深圳", true);
  // Right after a query neither value exists yet. The lock must still go out, so they are sent as
  // 64 and 10 blanks rather than refused for their width.
  city.m_Random.clear();
  city.m_strPosSeq.clear();
  city.SZLockCard();
  ExpectFields(OnlyRequest(), {{"m_strPosSeq", std::string(10, ' ')},
                               {"g_strPosData", kPosData},
                               {"m_Random", std::string(64, ' ')},
                               {"m_CardData", "0A1B2C3D4E5F6071"}});
}

TEST_F(FrontEndRequestsTest, LoadResultIsSavedNotSentThenDeliveredWithTheTacTwiceForCpuCards) {
  CommCity& city = ReadyCard("青岛", true);
  city.m_Confirm1 = "C1C1C1C1C1C1";
  city.m_Confirm2 = "C2C2C2C2C2";
  city.m_Confirm3 = "C3C3C3C3C3C3";
  city.m_strPosSeq = "0000012345";
  city.m_strPrelocalseq = "0000012344";
  city.m_Tac = "1A2B3C4D";
  // Ends up in the message as result 1.
  city.m_bWritten = 1;
  // The load ran as action 8, yet its result is delivered as action 4 and with blank reserved
  // fields.
  city.m_Action = "8";
  city.ConfirmResult();
  // ConfirmResult itself makes no contact with the front-end; the request appears only after
  // SendPendingResult, so a caller must not take its return as delivery.
  EXPECT_TRUE(sim_.Requests().empty());
  ASSERT_TRUE(SendPendingResult(true));
  // The balance after the load is 00001000 + 00005000 = 00006000. The transaction code appears a
  // second time at the end for a CPU card, and the returned information is sent as 120 zeros.
  ExpectFields(OnlyRequest(), With(With(Head("266000", "1532", kCardNo, "01"), BlankReserved()),
                                   {{"m_Amt", "00005000"},
                                    {"m_Blance", "00001000"},
                                    {"m_Action", "4"},
                                    {"m_OrderID", kOrderId},
                                    {"m_afterBlance", "00006000"},
                                    {"m_Confirm1", "C1C1C1C1C1C1"},
                                    {"m_Confirm2", "C2C2C2C2C2"},
                                    {"m_Confirm3", "C3C3C3C3C3C3"},
                                    {"m_strPosSeq", "0000012345"},
                                    {"m_strPrelocalseq", "0000012344"},
                                    {"m_Tac", "1A2B3C4D"},
                                    {"strResult", "1"},
                                    {"m_strRetinfo", std::string(120, '0')},
                                    {"m_CardData", "CARDDATA0123"},
                                    {"m_Tac2", "1A2B3C4D"}}));
}

TEST_F(FrontEndRequestsTest, DiagnosticReportZeroFillsFieldsOfTheWrongWidth) {
  CommCity& city = ReadyCard("宁波", false);
  // A report must be written even when the card's data is incomplete. SHORT is not padded but
  // replaced by 20 zeros, and the empty amount by 8; reserved fields are filled with blanks
  // instead.
  city.m_OrderID = "SHORT";
  city.m_Amt.clear();
  city.m_strReserved3 = "x";
  // Code 800004 appears in the text as RCVMSG_TIMEOUT.
  city.ReportNetworkError("1305", 800004);
  std::string path;
  const std::string report = ReadFirstLogRecord(path);
  ExpectFields(ParseStored(report),
               {{"m_Yktno", "310000"},
                {"m_CardNo", kCardNo},
                {"strCardPhType", "02"},
                {"g_strPosid", kPosid},
                {"m_Blance", "00001000"},
                {"m_afterBlance", "10000000"},
                {"m_Amt", "00000000"},
                {"m_Action", "4"},
                {"m_OrderID", std::string(20, '0')},
                {"text", "strMsg = (1305) NetWorkError = (RCVMSG_TIMEOUT) DllVer:(2.0.1.7)PosVer = 1304"},
                {"R3", std::string(20, ' ')}});
  // The filling changes the member itself, not just the written record, so later messages see the
  // blanks too.
  EXPECT_EQ(city.m_strReserved3, std::string(20, ' '));
}

TEST_F(FrontEndRequestsTest, ReportTextsOfCardNetworkAndFrontEndFailures) {
  // The argument orders differ: ReportNetworkError takes the message number first, ReportError
  // takes it second, and ReportCardError takes the card's reply before the command although the
  // text prints the command first. A code without a name, such as 800006, leaves the brackets
  // empty.
  struct Row {
    std::function<void(CommCity&)> report;
    bool cpu;
    std::string text;
  } rows[] = {
      {[](CommCity& c) { c.ReportCardError("6A82", "BCB6000005805C000204"); }, true,
       "CpuATS=(3B8F8001)SendCmd:(BCB6000005805C000204)strRecvRep:(6A82) DllVer:(2.0.1.7)PosVer = 1304"},
      {[](CommCity& c) { c.ReportCardError("", "BCD0048B80"); }, false,
       "SendCmd:(BCD0048B80)strRecvRep:() DllVer:(2.0.1.7)PosVer = 1304"},
      {[](CommCity& c) { c.ReportNetworkError("1301", 800001); }, true,
       "strMsg = (1301) NetWorkError = (CONNECT_NETWORK) DllVer:(2.0.1.7)PosVer = 1304"},
      {[](CommCity& c) { c.ReportNetworkError("1309", 800005); }, true,
       "strMsg = (1309) NetWorkError = (RECV_LEN_SMALL) DllVer:(2.0.1.7)PosVer = 1304"},
      {[](CommCity& c) { c.ReportNetworkError("1309", 800006); }, true,
       "strMsg = (1309) NetWorkError = () DllVer:(2.0.1.7)PosVer = 1304"},
      {[](CommCity& c) { c.ReportError("011011", "1305"); }, false,
       "strMsg = (1305) NetWorkError = (011011) DllVer:(2.0.1.7)PosVer = 1304"},
  };
  for (const Row& row : rows) {
    CommCity& city = ReadyCard("宁波", row.cpu);
    // Set for both card types, so the missing CpuATS part in the M1 rows comes from the card type
    // and not from an empty value.
    city.m_CpuAts = "3B8F8001";
    row.report(city);
    std::string path;
    const std::string report = ReadFirstLogRecord(path);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(ParseStored(report).Field("text"), row.text);
    // Removed so that the next row reads its own report and not this one.
    std::filesystem::remove(path);
  }
}

}  // namespace
