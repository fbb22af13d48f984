// The load outcome that ConfirmResult settles and saves as the result record.
#include <gtest/gtest.h>

#include "CityFixture.h"
#include "city/ResultRecord.h"

namespace {

using city_test::CityFixture;
using city_test::ReadyCard;

// Sets up a city object as a finished load or purchase would leave it, calls ConfirmResult and
// parses the result record it saves. The outcome depends on whether the card was written, the
// balance read afterwards and whether another card was seen. Further tests cover the record saved
// before any load reply has arrived and the replacement of an earlier record. The members are
// checked next to the record, because ConfirmResult also corrects some of them.
class ConfirmResultTest : public CityFixture {};

// ReadyCard sets the amount to 5000, so a written load on 1000 should end at 6000 and a purchase
// on 9000 at 4000. "10000000" stands for a balance that was not read, and a value of the wrong
// width such as "123" is turned into it. After a write, a differing balance makes the outcome "2",
// unless another card was seen: then the reading is ignored and the computed balance is stored.
TEST_F(ConfirmResultTest, OutcomeAndBalanceAfterEachWayTheLoadCanEnd) {
  struct Row {
    const char* name;
    bool load;
    bool written;
    const char* before;
    const char* after;
    bool cardChanged;
    const char* outcome;
    const char* sentAfter;
  } rows[] = {
      {"written, balance not read", true, true, "00001000", "10000000", false, "1", "00006000"},
      {"written, balance as expected", true, true, "00001000", "00006000", false, "1", "00006000"},
      {"written, balance differs", true, true, "00001000", "00005999", false, "2", "00005999"},
      {"written, another card", true, true, "00001000", "00005999", true, "1", "00006000"},
      {"not written", true, false, "00001000", "00001000", false, "2", "00001000"},
      {"not written, nothing read", true, false, "00001000", "10000000", false, "2", "10000000"},
      {"purchase written", false, true, "00009000", "10000000", false, "1", "00004000"},
      {"balance of the wrong width", true, false, "00001000", "123", false, "2", "10000000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CommCity& city = ReadyCard("宁波", false);
    city.m_bLoad = row.load ? 1 : 0;
    city.m_Action = row.load ? "4" : "1";
    city.m_bWritten = row.written ? 1 : 0;
    city.m_Blance = row.before;
    city.m_afterBlance = row.after;
    city.m_bCardChanged = row.cardChanged ? 1 : 0;
    city.ConfirmResult();
    ExpectFields(ParseStored(LoadResultFile()),
                 {{"strResult", row.outcome}, {"m_afterBlance", row.sentAfter}, {"m_Blance", row.before}});
    EXPECT_EQ(city.m_afterBlance, row.sentAfter);
    // The flag follows the outcome: in the row "balance differs" it goes in as 1 and comes out as
    // 0.
    EXPECT_EQ(city.m_bWritten, std::string(row.outcome) == "1" ? 1 : 0);
  }
  // ConfirmResult only saves the record; nothing has gone to the front-end.
  EXPECT_TRUE(sim_.Requests().empty());
}

// Empty members are stored as zeros of their field's width, which keeps the following fields at
// their places. Action "8" is stored as "4", while the member keeps "8".
TEST_F(ConfirmResultTest, ProvisionalRecordBeforeAnyLoadKeepsEveryFieldInPlace) {
  // Before payment no load reply has filled the confirmation fields, the
  // sequence numbers or the TAC.
  CommCity& city = ReadyCard("深圳", true);
  city.m_Action = "8";
  city.ConfirmResult();
  ExpectFields(ParseStored(LoadResultFile()), {{"m_Action", "4"},
                                               {"m_Confirm1", std::string(12, '0')},
                                               {"m_Confirm2", std::string(10, '0')},
                                               {"m_Confirm3", std::string(12, '0')},
                                               {"m_strPosSeq", std::string(10, '0')},
                                               {"m_strPrelocalseq", std::string(10, '0')},
                                               {"m_Tac", "00000000"},
                                               {"strResult", "2"},
                                               {"m_CardData", "00"},
                                               {"m_Tac2", "00000000"}});
  EXPECT_EQ(city.m_Action, "8");
}

// ReadyCard leaves the load unwritten, so the first record says "2". That call keeps the unread
// balance "10000000", so setting m_bWritten is enough to make the second outcome "1".
TEST_F(ConfirmResultTest, EachRecordReplacesTheLastOne) {
  CommCity& city = ReadyCard("青岛", true);
  city.ConfirmResult();
  EXPECT_EQ(ParseStored(LoadResultFile()).Field("strResult"), "2");
  city.m_bWritten = 1;
  city.m_Tac = "99887766";
  city.ConfirmResult();
  const auto record = ParseStored(LoadResultFile());
  EXPECT_EQ(record.Field("strResult"), "1");
  EXPECT_EQ(record.Field("m_Tac"), "99887766");
}

}  // namespace
