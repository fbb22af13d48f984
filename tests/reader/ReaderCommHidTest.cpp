/*
 * Drives ReaderComm over HID devices, from the hex text a caller passes in to the raw reports the
 * fake port records. The device path given to Open decides between chunked and framed transport,
 * and the report lengths decide whether the device is usable at all. Replies come from the
 * simulated terminal, a scripted card or hand-made reports. Faults have to be set on the backend
 * before the Open or Transmit that is meant to meet them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ReaderCommFixture.h"
#include "ScriptedCard.h"

namespace reader_test {
namespace {

using platform::hid::HidCaps;

HidCaps Lengths(int input, int output, int feature) {
  HidCaps caps;
  caps.inputLength = input;
  caps.outputLength = output;
  caps.featureLength = feature;
  return caps;
}

TEST_F(ReaderCommTest, ChunkedHidDeviceCarriesCommandsInReports) {
  auto reader = MakeReader();
  ASSERT_TRUE(reader->Open(kChunkedPath));
  EXPECT_TRUE(reader->IsHid());
  EXPECT_TRUE(reader->InWork());
  std::string reply;
  ASSERT_TRUE(reader->Transmit("00a40000023f01", reply));
  EXPECT_EQ(reply, "9000");
  const auto written = backend->Hid().Written();
  ASSERT_EQ(written.size(), 1u);
  sim::Bytes expected(65, 0);
  // This is report id 0, type 0 for a lone chunk, count 7 and the seven command bytes. The rest of
  // the 65 bytes stays zero.
  const sim::Bytes head = sim::FromHex("0000" "07" "00A40000023F01");
  std::copy(head.begin(), head.end(), expected.begin());
  EXPECT_EQ(written[0], expected);
  EXPECT_EQ(backend->Hid().OpenedPath(), kChunkedPath);
}

// The prefix needs both a BCB6 pass-through command and a reply ending in 9000. It does not count
// the card's bytes: 0A00 precedes a ten-byte card answer and a two-byte refusal alike. In the
// third case the command announces five inner bytes but carries four.
TEST_F(ReaderCommTest, PassThroughReplyOfHidTerminalGetsItsPrefix) {
  auto card = std::make_shared<sim::ScriptedCard>();
  card->Answer(sim::FromHex("0084000008"), sim::FromHex("11223344556677889000"));
  terminal->InsertCard(card);
  struct Case {
    std::string command;
    std::string reply;
  };
  const Case cases[] = {
      {"BCB60000050084000008", "0A00" "11223344556677889000" "9000"},
      {"BCB6000005008400000A", "0A00" "6D009000"},  // the card's refusal still ends in the terminal's 9000
      {"BCB600000500840000", "6700"},            // no 9000 at the end
      {"00A40000023F01", "9000"},                // not a pass-through
  };
  auto reader = MakeReader();
  ASSERT_TRUE(reader->Open(kChunkedPath));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::string reply;
    ASSERT_TRUE(reader->Transmit(c.command, reply));
    EXPECT_EQ(reply, c.reply);
  }
}

// This is the counterpart of the HID case: over PC/SC the terminal's reply already starts with
// 0A00, so adding the prefix here would double it.
TEST_F(ReaderCommTest, PcscReaderGetsNoPassThroughPrefix) {
  auto card = std::make_shared<sim::ScriptedCard>();
  card->Answer(sim::FromHex("0084000008"), sim::FromHex("11223344556677889000"));
  terminal->InsertCard(card);
  auto reader = MakeReader();
  ASSERT_TRUE(reader->Open(kPcscName));
  std::string reply;
  ASSERT_TRUE(reader->Transmit("BCB60000050084000008", reply));
  EXPECT_EQ(reply, "0A00112233445566778890009000");  // the terminal's own header, nothing added
}

// Over PC/SC, Transmit would answer 6134 with a GET RESPONSE. Here the status goes back to the
// caller and the terminal sees one command.
TEST_F(ReaderCommTest, HidRepliesSkipTheT0Rules) {
  terminal->QueueReply(sim::FromHex("6134"));
  auto reader = MakeReader();
  ASSERT_TRUE(reader->Open(kChunkedPath));
  std::string reply;
  ASSERT_TRUE(reader->Transmit("80CA000000", reply));
  EXPECT_EQ(reply, "6134");
  EXPECT_EQ(terminal->Commands().size(), 1u);
}

TEST_F(ReaderCommTest, HidDeviceThatCannotBeOpenedGivesMinusOne) {
  backend->Hid().FailOpen(true);
  auto reader = MakeReader();
  EXPECT_FALSE(reader->Open(kChunkedPath));
  EXPECT_EQ(reader->Status(), kStatusHidOpenFailed);
  EXPECT_FALSE(reader->IsOpen());
}

// A chunk report spends three bytes on id, type and count, so 4 is the smallest usable length and
// 512 the largest. A nonzero feature length replaces the output length, which is why 65/3 fails
// and 0/33 opens.
TEST_F(ReaderCommTest, ChunkedDeviceWithUnusableReportLengthIsRefused) {
  struct Case {
    HidCaps caps;
    bool opens;
  };
  const Case cases[] = {
      {Lengths(65, 3, 0), false},    // no room for a chunk header and data
      {Lengths(65, 513, 0), false},  // beyond the report buffers
      {Lengths(65, 4, 0), true},
      {Lengths(512, 512, 0), true},
      {Lengths(65, 65, 3), false},   // the feature length is the one used
      {Lengths(0, 0, 33), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.caps.outputLength << "/" << c.caps.featureLength);
    backend->Hid().SetCaps(c.caps);
    auto reader = MakeReader();
    EXPECT_EQ(reader->Open(kChunkedPath), c.opens);
    EXPECT_EQ(reader->Status(), c.opens ? 0 : kStatusHidOpenFailed);
    // The lengths are refused with an error status, and the port must not be left open behind it.
    EXPECT_EQ(backend->Hid().IsOpen(), c.opens);
  }
}

// The output length is 65 as well, so 33-byte reports prove that the feature length won. The reply
// is 22 bytes, or 44 hex digits.
TEST_F(ReaderCommTest, FeatureReportsCarryTheChunksWhenDeclared) {
  backend->Hid().SetCaps(Lengths(65, 65, 33));
  auto reader = MakeReader();
  ASSERT_TRUE(reader->Open(kChunkedPath));
  std::string reply;
  ASSERT_TRUE(reader->Transmit("FF00000014", reply));
  EXPECT_EQ(reply.size(), 44u);
  EXPECT_GT(backend->Hid().FeatureCalls(), 0);
  for (const auto& report : backend->Hid().Written()) EXPECT_EQ(report.size(), 33u);
}

TEST_F(ReaderCommTest, HidFramingErrorClosesTheDevice) {
  auto reader = MakeReader();
  ASSERT_TRUE(reader->Open(kChunkedPath));
  sim::Bytes badType(65, 0);
  // Byte 1 is the chunk type, and 4 is not among the known types 0 to 3.
  badType[1] = 4;
  backend->Hid().ReplaceNextReply({badType});
  std::string reply;
  EXPECT_FALSE(reader->Transmit("00A40000023F01", reply));
  EXPECT_EQ(reader->Status(), -1);
  EXPECT_FALSE(reader->IsOpen());
  EXPECT_FALSE(backend->Hid().IsOpen());
}

// An empty reply and a port that blocks when idle leave the worker stuck in a read. Transmit
// returns after the shortened time-out, in real time, while the worker still has the device. The
// port closes once the hang is released and the worker can finish, so the test has to poll for it.
TEST_F(ReaderCommTest, HungHidDeviceTimesOut) {
  backend->Hid().SetHangWhenIdle(true);
  backend->Hid().ReplaceNextReply({});
  auto reader = MakeReader(ShortTimeouts());
  ASSERT_TRUE(reader->Open(kChunkedPath));
  std::string reply;
  EXPECT_FALSE(reader->Transmit("00A40000023F01", reply));
  EXPECT_EQ(reader->Status(), kStatusTimeout);
  EXPECT_TRUE(backend->Hid().IsOpen());  // abandoned, not closed under the hung read
  terminal->ReleaseHangs();
  EXPECT_TRUE(Eventually([&] { return !backend->Hid().IsOpen(); }));
}

// Only the framing changes. The report lengths stay those of the base fixture's default argument.
class FramedReaderCommTest : public ReaderCommTest {
 protected:
  FramedReaderCommTest() : ReaderCommTest(sim::FakeHidPort::Framing::Framed) {}
};

TEST_F(FramedReaderCommTest, FramedHidDeviceIsChosenByItsIds) {
  auto reader = MakeReader();
  ASSERT_TRUE(reader->Open(kFramedPath));
  std::string reply;
  ASSERT_TRUE(reader->Transmit("00A40000023F01", reply));
  EXPECT_EQ(reply, "9000");
  const auto written = backend->Hid().Written();
  ASSERT_EQ(written.size(), 1u);
  ASSERT_EQ(written[0].size(), 65u);
  // After report id 0 come the start byte, length 0007, the seven command bytes, their XOR 98 and
  // the end byte. The comparison covers these 13 bytes and leaves the padding unchecked.
  const sim::Bytes frame = sim::FromHex("00" "02" "0007" "00A40000023F01" "98" "03");
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), written[0].begin()));
}

// A length of 33 lies within the range a chunked device may use, but framed transport refuses it.
TEST_F(FramedReaderCommTest, FramedDeviceNeedsFullSizeReports) {
  backend->Hid().SetCaps(Lengths(33, 33, 0));
  auto reader = MakeReader();
  EXPECT_FALSE(reader->Open(kFramedPath));
  EXPECT_EQ(reader->Status(), kStatusHidOpenFailed);
}

// The port's timeout code must reach Status unchanged instead of becoming a general failure.
TEST_F(FramedReaderCommTest, SilentFramedDeviceReportsThePendingCode) {
  auto reader = MakeReader();
  ASSERT_TRUE(reader->Open(kFramedPath));
  backend->Hid().ReplaceNextReply({});
  std::string reply;
  EXPECT_FALSE(reader->Transmit("00A40000023F01", reply));
  EXPECT_EQ(reader->Status(), platform::hid::kHidTimeout);
}

}  // namespace
}  // namespace reader_test
