/*
 * Exercises a simulated Mifare Classic card behind the terminal's BC commands: block reads that
 * bring a key for each block, and 128-byte packets whose entries read, write or change value
 * blocks. Commands and replies are hex strings, while the card object, shared with the terminal,
 * shows directly what a command did to blocks and values. M1Packet builds the packets and is also
 * tested on its own. The last test takes the card out of the field or swaps it, each step starting
 * from the state the one before left.
 */
#include <gtest/gtest.h>

#include <memory>

#include "M1Packet.h"
#include "MifareClassicCard.h"
#include "TerminalSim.h"

namespace {

using sim::Bytes;
using sim::FromHex;
using sim::ToHex;

const Bytes kKey = FromHex("C563A36EC96F");

// A 1K card whose data sectors 1 and 2 use kKey, with a purse of 12.34 yuan
// in block 8.
class MifareClassicCardTest : public testing::Test {
 protected:
  MifareClassicCardTest() : card(std::make_shared<sim::MifareClassicCard>(FromHex("0A1B2C3D"))) {
    card->SetKeyA(0, sim::MifareClassicCard::MadKey());
    card->SetKeyA(1, kKey);
    card->SetKeyA(2, kKey);
    // Plain data, not in value block form; the failing packet test relies on an increment of this
    // block being refused.
    card->SetBlock(4, FromHex("31500000112233440000000000000000"));
    // The last argument is the address byte kept in the block's tail, which reads back as
    // 08F708F7.
    card->SetValue(8, 1234, 8);
    terminal.InsertCard(card);
  }

  std::string Send(const std::string& hex) { return ToHex(terminal.Process(FromHex(hex))); }

  sim::TerminalSim terminal;
  std::shared_ptr<sim::MifareClassicCard> card;
};

TEST_F(MifareClassicCardTest, SearchGivesTheSerialAndTheTypeBeforeTheStatus) {
  const std::string answer = Send("BC3600000100");
  // The reply is 0A00, the serial 0A1B2C3D, the type 08 and the status.
  EXPECT_EQ(answer, "0A000A1B2C3D089000");
  EXPECT_EQ(answer.substr(answer.size() - 6, 2), "08");
  EXPECT_NE(Send("BC74000000").substr(0, 4), "9000");
  EXPECT_EQ(Send("BC84000020").size(), 68u);
  EXPECT_EQ(Send("BC840000F8").size(), 2u * 248 + 4);  // any byte count
  EXPECT_EQ(Send("BC84000008").substr(16), "9000");
}

TEST_F(MifareClassicCardTest, BlockReadsCheckEveryKey) {
  const std::string key = ToHex(kKey);
  // Each entry is a two-byte block number and a six-byte key, so Lc is 08 for one block and 18 for
  // three. 1234 is 04D2, stored as D2040000, then inverted as 2DFBFFFF, then plain again. Block 64
  // is one past the last block of a 1K card.
  const std::pair<std::string, std::string> cases[] = {
      {"BCD00000080004" + key, "31500000112233440000000000000000" "9000"},
      {"BCD00000180004" + key + "0005" + key + "0008" + key,
       "31500000112233440000000000000000" + std::string(32, '0') + "D2040000" "2DFBFFFF" "D2040000" "08F708F7" "9000"},
      {"BCD0008B080000A0A1A2A3A4A5", ToHex(card->Block(0)) + "9000"},  // the MAD sector
      {"BCD00000080000" + key, "6982"},                                  // wrong key for sector 0
      {"BCD00000080004FFFFFFFFFFFF", "6982"},
      {"BCD00000080040" + key, "6A83"},  // block 64
      {"BCD000000800040000", "6A80"},    // Lc and length disagree
  };
  for (const auto& [command, expected] : cases) EXPECT_EQ(Send(command), expected) << command;
}

TEST_F(MifareClassicCardTest, PacketsReadWriteAndMoveValues) {
  // A packet is 128 bytes, hence the 80 at the end of the header.
  const std::string read = "BCD0040080" + sim::M1Packet().Read(8, kKey).Read(4, kKey).Hex();
  EXPECT_EQ(Send(read), ToHex(card->Block(8)) + ToHex(card->Block(4)) + "9000");

  const Bytes data = FromHex("00112233445566778899AABBCCDDEEFF");
  const std::string write = "BCD1048480" + sim::M1Packet()
                                               .ForCard(FromHex("0A1B2C3D"))
                                               .Increment(8, kKey, 5000)
                                               .Write(5, kKey, data)
                                               .Hex();
  EXPECT_EQ(Send(write), "9000");
  EXPECT_EQ(card->Value(8), 6234);
  EXPECT_EQ(card->Block(5), data);
  // The value block keeps its form, little-endian amount first.
  EXPECT_EQ(ToHex(card->Block(8)).substr(0, 8), "5A180000");
}

TEST_F(MifareClassicCardTest, AFailingEntryStopsThePacketAndKeepsWhatWentBefore) {
  struct Case {
    const char* what;
    sim::M1Packet packet;
    const char* reply;
    int32_t value;
  };
  // Entries take effect one by one with no rollback. In the third case the first increment leaves
  // 1235 although the second is refused; in the fourth 1234 less 35 stays at 1199 although the
  // read fails.
  const Case cases[] = {
      {"another card", sim::M1Packet().ForCard(FromHex("01020304")).Increment(8, kKey, 1), "6A80", 1234},
      {"below zero", sim::M1Packet().Decrement(8, kKey, 1235), "6985", 1234},
      {"not a value block", sim::M1Packet().Increment(8, kKey, 1).Increment(4, kKey, 1), "6985", 1235},
      {"wrong key after a change", sim::M1Packet().Decrement(8, kKey, 35).Read(9, FromHex("000000000000")), "6982",
       1199},
  };
  for (const Case& c : cases) {
    // Puts the purse back to 1234, since an earlier case may have changed it.
    card->SetValue(8, 1234, 8);
    EXPECT_EQ(Send("BCD1048480" + c.packet.Hex()), c.reply) << c.what;
    EXPECT_EQ(card->Value(8), c.value) << c.what;
  }
  // A packet that is not 128 bytes is refused.
  EXPECT_EQ(Send("BCD104848001"), "6A80");
}

TEST(M1Packet, EntriesRoundTripAndOverflowIsRefused) {
  const Bytes packet = sim::M1Packet().ForCard(FromHex("0A1B2C3D")).Read(1, kKey).Decrement(2, kKey, -7).ToBytes();
  ASSERT_EQ(packet.size(), 128u);
  std::vector<sim::M1Packet::Entry> entries;
  ASSERT_TRUE(sim::M1Packet::Parse(packet, entries));
  // ForCard makes an entry of its own, so the serial comes first and the read and decrement
  // follow.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].uid, FromHex("0A1B2C3D"));
  EXPECT_EQ(entries[1].block, 1);
  EXPECT_EQ(entries[2].value, -7);
  sim::M1Packet big;
  // Six writes need at least 6 times 22 bytes for key and data, 132 in all, which does not fit
  // into 128. The refusal comes from ToBytes, not from Write.
  for (int i = 0; i < 6; ++i) big.Write(4, kKey, Bytes(16, 0));
  EXPECT_THROW(big.ToBytes(), std::length_error);
  Bytes bad(128, 0);
  bad[0] = 0x07;
  EXPECT_FALSE(sim::M1Packet::Parse(bad, entries));
}

// The card leaves the field, or another takes its place, on a command.
TEST_F(MifareClassicCardTest, FieldChangesOnACommand) {
  auto other = std::make_shared<sim::MifareClassicCard>(FromHex("11223344"));
  const std::string readPurse = "BCD00000080008" + ToHex(kKey);

  // Taken away during the command, after the card did it: the answer is lost.
  const std::string increment = "BCD1048480" + sim::M1Packet().Increment(8, kKey, 1).Hex();
  // The values say whether the card still carries out the command, whether its answer is lost, for
  // how many further commands the field stays empty (-1 means until InsertCard), and which card
  // comes next, null for the same one.
  terminal.LeaveFieldOn("BCD1", {true, true, 1, nullptr});
  EXPECT_EQ(Send(increment), "6A82");
  EXPECT_EQ(card->Value(8), 1235);
  EXPECT_EQ(Send("BC3600000100"), "6A82");  // still away for one command
  EXPECT_EQ(Send("BC3600000100"), "0A000A1B2C3D089000");

  // Taken away before the card saw it.
  terminal.LeaveFieldOn("BCD1", {false, true, 0, nullptr});
  EXPECT_EQ(Send(increment), "6A82");
  // The value stays at 1235 from the first increment, which shows that this one never reached the
  // card.
  EXPECT_EQ(card->Value(8), 1235);

  // Swapped right after an answered command.
  terminal.LeaveFieldOn("BC36", {true, false, 0, other});
  EXPECT_EQ(Send("BC3600000100"), "0A000A1B2C3D089000");
  EXPECT_EQ(Send("BC3600000100"), "0A0011223344089000");

  // Away until a card is put back.
  terminal.LeaveFieldOn("BC36", {true, true, -1, nullptr});
  Send("BC3600000100");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Send(readPurse), "6A82");
  terminal.InsertCard(card);
  // A block of 16 bytes and the status word make 36 hex digits.
  EXPECT_EQ(Send(readPurse).size(), 36u);
}

}  // namespace
