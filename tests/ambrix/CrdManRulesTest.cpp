// The control's SendCmd text, the answers it joins for pOutVal and
// FindCard's reading of the card search, at their limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ambrix/CrdManRules.h"

namespace {

using ambrix::FindCardResult;
using ambrix::JoinAnswers;
using ambrix::SplitPageCommands;
using Commands = std::vector<std::string>;

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(CrdManRules, SplitsCommandTextsAndRefusesWhatIsNoCommand) {
  const std::string longest(8192, 'A');  // 4096 bytes
  struct Row {
    const char* what;
    std::string text;
    bool ok;
    Commands commands;
  };
  // The counts and lengths come in pairs around each limit: 15 commands pass and 16 fail, 8192 hex
  // digits pass and 8194 fail. The marks are found in either case, and the commands come out
  // without them and upper-cased.
  const Row rows[] = {
      {"one command, upper-cased", "com00a4", true, {"00A4"}},
      {"mixed case marks", "Com00A4cOm9000", true, {"00A4", "9000"}},
      {"fifteen commands", Repeat("COM00B0", 15), true, Commands(15, "00B0")},
      {"a command of 4096 bytes", "COM" + longest, true, {longest}},
      {"sixteen commands", Repeat("COM00B0", 16), false, {}},
      {"a command of 4097 bytes", "COM" + longest + "00", false, {}},
      {"no leading COM", "00A4COM00A4", false, {}},
      {"odd length", "COM00A", false, {}},
      {"an empty command", "COM00A4COM", false, {}},
      {"only the mark", "COM", false, {}},
      {"not hex", "COM00G4", false, {}},
      {"a blank", "COM00 A4", false, {}},
      {"empty", "", false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The old entry has to be gone after a refusal too: a refused row expects an empty list, so
    // neither it nor commands split before the error may stay.
    Commands commands{"left over"};
    EXPECT_EQ(SplitPageCommands(row.text, commands), row.ok);
    EXPECT_EQ(commands, row.commands);
  }
}

TEST(CrdManRules, JoinedAnswersNeverPassTheOutputBuffer) {
  EXPECT_EQ(JoinAnswers({}), "");
  EXPECT_EQ(JoinAnswers({"9000", "", "6A82"}), "COM9000COMCOM6A82");
  // 15 answers of 300 characters: 4545 characters joined, 4095 kept.
  const std::string answer(300, '7');
  const std::string joined = JoinAnswers(std::vector<std::string>(15, answer));
  EXPECT_EQ(joined.size(), 4095u);
  EXPECT_EQ(joined.substr(0, 306), "COM" + answer + "COM");
  // Each answer takes 303 characters with its mark, so thirteen fill 3939 and the fourteenth mark
  // starts there. After it 4095 - 3939 - 3 = 153 characters of that answer fit, and the fifteenth
  // is dropped whole.
  EXPECT_EQ(joined.substr(303 * 13, 3), "COM");
  EXPECT_EQ(joined.substr(303 * 13 + 3), std::string(4095 - 303 * 13 - 3, '7'));
  // Exactly full is kept whole.
  const std::string full(4092, '1');
  EXPECT_EQ(JoinAnswers({full}), "COM" + full);
}

TEST(CrdManRules, CardTypeOfTheSearchReply) {
  struct Row {
    const char* reply;
    int result;
  };
  // The result follows the byte before the closing 9000: 20 gives 1, FF gives 4 and FE gives 5. A
  // reply with only that byte and the status still counts, as 089000 shows; with no byte before
  // the status the result is -3.
  const Row rows[] = {
      {"0A001A2B3C4D089000", 2}, {"0A001A2B3C4D189000", 2}, {"0A001A2B3C4D889000", 2},
      {"0A001A2B3C4D099000", 2}, {"0A001A2B3C4D009000", 2}, {"0A001A2B3C4D049000", 2},
      {"0A001A2B3C4DFF9000", 4}, {"0A001A2B3C4DFE9000", 5}, {"0A001A2B3C4D209000", 1},
      {"089000", 2},             {"9000", -3},              {"", -3},
  };
  for (const Row& row : rows) EXPECT_EQ(FindCardResult(row.reply), row.result) << row.reply;
}

}  // namespace
