/*
 * Checks the framed HID protocol from both sides of StmExchange. Frame and Reports build,
 * independently of the code under test, the bytes that a request should produce and those that a
 * device would send back. The tests compare requests with what the port recorded, or queue good
 * and damaged frames as the next reply and check the result code. ParseStmFrame and ReadReport64
 * are also called directly, to pin down how far the input is read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FakeHidPort.h"
#include "ScriptedCard.h"
#include "TerminalSim.h"
#include "terminal/HidFraming.h"

namespace {

using sim::Bytes;
using sim::FakeHidPort;
using sim::FromHex;

class HidFramingTest : public ::testing::Test {
 protected:
  // Both lengths are 65: one report id byte and 64 bytes of frame data. Every test starts with the
  // port open and no card inserted.
  HidFramingTest()
      : terminal(std::make_shared<sim::TerminalSim>()),
        port(terminal, FakeHidPort::Framing::Framed, FakeHidPort::FramedCaps()) {
    port.Open("hid:vid_0483&pid_b110:/dev/hidraw1");
    link.port = &port;
    link.inputLength = link.outputLength = 65;
  }

  int32_t Exchange(const Bytes& command, Bytes& reply) {
    reply.assign(kReplyBufferSize, 0);
    std::size_t count = 0;
    const int32_t result = StmExchange(link, command.data(), command.size(), reply.data(), count);
    reply.resize(count);
    return result;
  }

  std::shared_ptr<sim::TerminalSim> terminal;
  FakeHidPort port;
  HidLink link;
};

// The length is two bytes, high byte first, and the check byte is the XOR of the data alone,
// leaving out the start and length bytes. Data 90 00 becomes 02 00 02 90 00 90 03.
Bytes Frame(const Bytes& data) {
  Bytes frame{0x02, static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
  uint8_t check = 0;
  for (uint8_t b : data) check ^= b;
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(check);
  frame.push_back(0x03);
  return frame;
}

// Reports as the device would send them: id 0 and 64 bytes of `frame` from `at`.
std::vector<Bytes> Reports(const Bytes& frame) {
  std::vector<Bytes> reports;
  for (std::size_t at = 0; at < frame.size(); at += 64) {
    Bytes report(65, 0);
    std::copy(frame.begin() + at, frame.begin() + std::min(frame.size(), at + 64), report.begin() + 1);
    reports.push_back(report);
  }
  return reports;
}

TEST_F(HidFramingTest, RequestGoesOutInSixtyFiveByteReportsWithTheExtraZeroReport) {
  struct Case {
    std::size_t data;
    std::size_t reports;
  };
  // A frame is data + 5 bytes; the report count is ceil((frame + 5) / 64).
  const Case cases[] = {{54, 1}, {55, 2}, {59, 2}, {60, 2}, {118, 2}, {123, 3}, {595, 10}};
  // With 54 data bytes the frame is 59 and 59 + 5 = 64 fits one report. With 55 the frame is 60,
  // which would still fit, but 60 + 5 = 65 calls for a second report that holds nothing but zeros.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    Bytes command(c.data);
    for (std::size_t i = 0; i < c.data; ++i) command[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::size_t before = port.Written().size();
    Bytes reply;
    ASSERT_EQ(Exchange(command, reply), 0);
    EXPECT_EQ(reply, FromHex("6D00"));
    const auto written = port.Written();
    ASSERT_EQ(written.size() - before, c.reports);
    Bytes sent;
    for (std::size_t i = before; i < written.size(); ++i) {
      ASSERT_EQ(written[i].size(), 65u);
      EXPECT_EQ(written[i][0], 0);
      sent.insert(sent.end(), written[i].begin() + 1, written[i].end());
    }
    Bytes expected = Frame(command);
    // Growing the frame with zeros covers both the padding of its last report and the extra zero
    // report.
    expected.resize(c.reports * 64, 0);
    EXPECT_EQ(sent, expected);
  }
}

// 595 bytes is the largest request accepted above, so 596 is the first to be refused. Nothing may
// have been written by then, or the device would hold half a request.
TEST_F(HidFramingTest, RequestLargerThanItsBufferIsRefusedBeforeSending) {
  Bytes reply;
  EXPECT_EQ(Exchange(Bytes(596, 0x11), reply), -1);
  EXPECT_TRUE(port.Written().empty());
}

TEST_F(HidFramingTest, LongReplyIsReadAcrossReports) {
  Bytes answer(700);
  for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<uint8_t>(i);
  Bytes withStatus = answer;
  withStatus.insert(withStatus.end(), {0x90, 0x00});
  auto card = std::make_shared<sim::ScriptedCard>();
  card->Answer(FromHex("00B0000000"), withStatus);
  terminal->InsertCard(card);
  Bytes reply;
  ASSERT_EQ(Exchange(FromHex("BCB600000500B0000000"), reply), 0);
  // The terminal adds its own 9000 after the card's, so the status appears twice. The frame then
  // carries 700 + 2 + 2 = 704 data bytes, far more than one report.
  withStatus.insert(withStatus.end(), {0x90, 0x00});
  EXPECT_EQ(reply, withStatus);
}

TEST_F(HidFramingTest, MalformedReplyFramesFail) {
  Bytes tooLong = Frame(Bytes(8, 0x55));
  tooLong[1] = 0x05;  // announces 1301 bytes
  tooLong[2] = 0x15;
  Bytes badCheck = Frame(FromHex("9000"));
  // In the frame of 9000 the data sits at indexes 3 and 4, the check byte at 5 and the end byte at
  // 6. A wrong check byte has its own result, -2, while the other faults give -1.
  badCheck[5] ^= 0x01;
  Bytes noEnd = Frame(FromHex("9000"));
  noEnd[6] = 0x04;
  Bytes noStart = Frame(FromHex("9000"));
  noStart[0] = 0x03;
  struct Case {
    const char* name;
    Bytes frame;
    int32_t result;
  };
  const Case cases[] = {{"length 1301", tooLong, -1},
                        {"check byte", badCheck, -2},
                        {"end byte", noEnd, -1},
                        {"start byte", noStart, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    port.ReplaceNextReply(Reports(c.frame));
    Bytes reply;
    EXPECT_EQ(Exchange(FromHex("00A40000023F01"), reply), c.result);
    EXPECT_TRUE(reply.empty());
  }
}

// The frame is really 105 bytes long and fills two reports, but its length field claims 1301. The
// exchange must refuse on the header in the first report rather than keep reading for data that
// may never come.
TEST_F(HidFramingTest, ReplyAnnouncingTooMuchStopsAfterTheFirstReport) {
  Bytes frame = Frame(Bytes(100, 0x55));
  frame[1] = 0x05;
  frame[2] = 0x15;
  port.ReplaceNextReply(Reports(frame));  // two reports queued
  Bytes reply;
  EXPECT_EQ(Exchange(FromHex("00A40000023F01"), reply), -1);
  // The second report is still waiting: the exchange read no further.
  uint8_t piece[64];
  EXPECT_EQ(ReadReport64(link, piece), 0);
  // The second report starts at frame offset 64, inside the data, so its first byte after the
  // report id is 0x55.
  EXPECT_EQ(piece[0], 0x55);
}

// The frame is 9 bytes long. One byte less loses the end byte, and 2 bytes do not even cover the
// length field, so the parser has to check the size before it reads each part.
TEST_F(HidFramingTest, ParseStmFrameNeverReadsPastWhatArrived) {
  const Bytes frame = Frame(FromHex("11223344"));
  uint8_t data[kStmMaxReplyData];
  std::size_t count = 0;
  EXPECT_EQ(ParseStmFrame(frame.data(), frame.size(), data, count), 0);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(ParseStmFrame(frame.data(), frame.size() - 1, data, count), -1);
  EXPECT_EQ(ParseStmFrame(frame.data(), 2, data, count), -1);
}

// Silence is told apart from a malformed frame: the port's timeout code comes back as it is.
TEST_F(HidFramingTest, SilentDeviceGivesThePendingCode) {
  port.ReplaceNextReply({});
  Bytes reply;
  EXPECT_EQ(Exchange(FromHex("00A40000023F01"), reply), platform::hid::kHidTimeout);
}

TEST_F(HidFramingTest, NoDeviceGivesMinusOne) {
  link.port = nullptr;
  Bytes reply;
  EXPECT_EQ(Exchange(FromHex("00A40000023F01"), reply), -1);
}

}  // namespace
