/*
 * Pins down the replies of the simulated terminal by sending commands as hex text and comparing
 * the hex that comes back, which ends in a two-byte status word. The terminal keeps its state
 * between commands: file selection, update request, inserted card, queued replies and command log.
 * The order of the Send calls inside a test therefore matters, and each test builds its own
 * terminal.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ScriptedCard.h"
#include "TerminalSim.h"

namespace {

using sim::FromHex;
using sim::ToHex;

// Replies have two characters per byte, so sizes and offsets in the tests count hex digits and not
// bytes.
std::string Send(sim::TerminalSim& terminal, const std::string& command) {
  return ToHex(terminal.Process(FromHex(command)));
}

// The terminal model later layers rely on: where the identification puts its
// fields, which commands each type takes, and how the update switch works.
TEST(TerminalSim, IdentificationCarriesVersionTypeAndIdByPosition) {
  sim::TerminalSim terminal({'2', "FF1", "0123456789AB"});
  const std::string reply = Send(terminal, "FF00000014");
  // The command asks for 0x14 = 20 bytes, which makes 40 digits, and the status word adds 4. The
  // id starts at 44 - 16 = 28.
  ASSERT_EQ(reply.size(), 44u);
  EXPECT_EQ(reply.substr(16, 3), "FF1");          // characters 17-19
  EXPECT_EQ(reply.substr(19, 1), "2");            // character 20
  EXPECT_EQ(reply.substr(28, 12), "0123456789AB");  // 12 characters from 16 before the end
  EXPECT_EQ(reply.substr(40), "9000");
}

TEST(TerminalSim, TerminalFileNeedsItsSelection) {
  sim::TerminalSim terminal;
  // 2 bytes plus 256 / 2 = 128 bytes make 130 = 0x82, the length byte of the write command. The
  // read below asks for 0x80 = 128 bytes, so its reply has 256 + 4 = 260 digits.
  const std::string record = "6E80" + std::string(256, 'C');
  EXPECT_EQ(Send(terminal, "00B0850280"), "6986");
  EXPECT_EQ(Send(terminal, "00D68B0082" + record), "6986");
  EXPECT_EQ(Send(terminal, "00A40000023F01"), "9000");
  EXPECT_EQ(Send(terminal, "00D68B0082" + record), "9000");
  EXPECT_EQ(ToHex(terminal.StoredRecord()), record);
  EXPECT_EQ(Send(terminal, "00B0850280").size(), 260u);
  // Reset drops the selection, so the read that has just worked is refused again until the file is
  // selected anew.
  terminal.Reset();
  EXPECT_EQ(Send(terminal, "00B0850280"), "6986");
}

TEST(TerminalSim, DisplayAndSignalsDependOnTheType) {
  struct Case {
    char type;
    const char* command;
    const char* reply;
  };
  // The reply 6D00 marks a command that the given type does not support. The type is fixed at
  // construction, hence a new terminal for each row.
  const Case cases[] = {
      {'4', "BFDC000003001000", "9000"}, {'3', "BFDC000003001000", "6D00"}, {'4', "BFDE000000", "9000"},
      {'1', "BFDF000000", "6D00"},       {'2', "BCC7000000", "6D00"},       {'2', "BFBB030000", "6D00"},
      {'3', "BFBB000000", "9000"},       {'4', "BCC7000000", "9000"},
  };
  for (const Case& c : cases) {
    sim::TerminalSim terminal({c.type, "130", "000012345678"});
    EXPECT_EQ(Send(terminal, c.command), c.reply) << c.type << " " << c.command;
  }
}

TEST(TerminalSim, UpdateSwitchTakesEffectAtTheNextPlugIn) {
  sim::TerminalSim older({'3', "129", "000012345678"});
  // The command is accepted but only requests the switch: the mode and the ATR stay as they were
  // until Replug.
  EXPECT_EQ(Send(older, "BFAC000600"), "9000");
  EXPECT_FALSE(older.InUpdateMode());
  EXPECT_EQ(ToHex(older.Atr()).substr(6, 4), "0054");
  older.Replug();
  EXPECT_TRUE(older.InUpdateMode());
  EXPECT_EQ(ToHex(older.Atr()).substr(6, 4), "07AC");  // ATR bytes 4 and 5

  sim::TerminalSim type4({'4', "110", "000012345678"});
  type4.SetUpdatePattern(FromHex("0102030405060708090A0B0C0D"));
  // Type 4 refuses the command that type 3 takes and reacts to the pattern set just above instead.
  EXPECT_EQ(Send(type4, "BFAC000600"), "6D00");
  EXPECT_EQ(Send(type4, "0102030405060708090A0B0C0D"), "9000");
  EXPECT_TRUE(type4.UpdateRequested());
}

TEST(TerminalSim, PassThroughAddsTheTerminalsStatusWord) {
  sim::TerminalSim terminal;
  EXPECT_EQ(Send(terminal, "BCB60000050084000008"), "6A82");  // no card in the field
  auto card = std::make_shared<sim::ScriptedCard>();
  card->Answer(FromHex("0084000008"), FromHex("01020304050607089000"));
  card->Answer(FromHex("BC3600000100"), FromHex("AABBCCDD9000"));
  terminal.InsertCard(card);
  // Lc 05 covers the five-byte inner command. The card's reply already ends in 9000, and the
  // terminal appends its own 9000.
  EXPECT_EQ(Send(terminal, "BCB60000050084000008"), "010203040506070890009000");
  // Lc announces 7 bytes, but only the 6 bytes 008400000800 follow.
  EXPECT_EQ(Send(terminal, "BCB6000007008400000800"), "6700");  // Lc and length disagree
  // Sent without the BCB6 wrapper, this command gets the card's answer unchanged, with a single
  // status word.
  EXPECT_EQ(Send(terminal, "BC3600000100"), "AABBCCDD9000");
  EXPECT_EQ(Send(terminal, "BC74000000"), "6D00");  // unknown to this card model
}

TEST(TerminalSim, QueuedRepliesComeFirstAndEveryCommandIsLogged) {
  sim::TerminalSim terminal;
  // The queued reply replaces the normal 9000 for one command only. That command is still logged,
  // and the log holds upper-case hex whatever was sent.
  terminal.QueueReply(FromHex("BC01"));
  EXPECT_EQ(Send(terminal, "BCC7000000"), "BC01");
  EXPECT_EQ(Send(terminal, "bcc7000000"), "9000");
  EXPECT_EQ(terminal.Commands(), (std::vector<std::string>{"BCC7000000", "BCC7000000"}));
}

}  // namespace
