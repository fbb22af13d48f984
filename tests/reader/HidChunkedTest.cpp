/*
 * Runs HidChunkExchange and HidSendChunk against a fake HID port with a simulated terminal and a
 * scripted card behind it. The fixture builds the link from the report lengths of the test
 * parameter, so the same tests run over output reports and over feature reports. Tests either let
 * the terminal answer or queue hand-made reply reports, then check the bytes written, the result
 * and the recorded sleeps. The fake clock means that waits cost no real time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FakeHidPort.h"
#include "ScriptedCard.h"
#include "TerminalSim.h"
#include "support/FakeTime.h"
#include "terminal/HidChunked.h"

namespace {

using namespace std::chrono_literals;
using sim::Bytes;
using sim::FakeHidPort;
using sim::FromHex;

struct ReportKind {
  const char* name;
  platform::hid::HidCaps caps;
};

// GoogleTest finds this overload by the argument's namespace and prints the name instead of the
// raw bytes of the struct.
void PrintTo(const ReportKind& kind, std::ostream* out) { *out << kind.name; }

ReportKind Lengths(const char* name, int output, int feature) {
  ReportKind kind{name, {}};
  kind.caps.inputLength = output;
  kind.caps.outputLength = output;
  kind.caps.featureLength = feature;
  return kind;
}

// A chunked device of report length L, by output reports or feature reports.
class HidChunkedTest : public ::testing::TestWithParam<ReportKind> {
 protected:
  // A declared feature length takes precedence over the output length: 65/0 gives L = 65, while
  // 65/33 gives L = 33. L includes the report id, type and count bytes, so a chunk carries at most
  // L - 3 data bytes, here 62 or 30.
  HidChunkedTest()
      : terminal(std::make_shared<sim::TerminalSim>()), card(std::make_shared<sim::ScriptedCard>()),
        port(terminal, FakeHidPort::Framing::Chunked, GetParam().caps) {
    terminal->InsertCard(card);
    port.Open("hid:vid_ff00&pid_0001:/dev/hidraw0");
    const auto caps = GetParam().caps;
    link.port = &port;
    link.featureReports = caps.featureLength != 0;
    link.inputLength = link.outputLength = link.featureReports ? caps.featureLength : caps.outputLength;
    L = static_cast<std::size_t>(link.outputLength);
  }

  // The exchange writes through a bare pointer, so the reply needs its full size beforehand. It is
  // then cut to count, which starts at 0 and leaves the reply empty if the exchange never sets it.
  int32_t Exchange(const Bytes& command, Bytes& reply) {
    reply.assign(kReplyBufferSize, 0);
    std::size_t count = 0;
    const int32_t result = HidChunkExchange(link, command.data(), command.size(), reply.data(), count);
    reply.resize(count);
    return result;
  }

  // A reply report of this device: type, count and data, zero-padded.
  Bytes Chunk(uint8_t type, const Bytes& data, int count = -1) const {
    // Byte 0 stays zero as the report id. A count of -1 means the real data size, and another
    // value lets a test announce a length that does not match. The data itself must fit in L - 3
    // bytes, or the copy would run past the report.
    Bytes report(L, 0);
    report[1] = type;
    report[2] = static_cast<uint8_t>(count < 0 ? data.size() : count);
    std::copy(data.begin(), data.end(), report.begin() + 3);
    return report;
  }

  testing_support::FakeTime time;
  std::shared_ptr<sim::TerminalSim> terminal;
  std::shared_ptr<sim::ScriptedCard> card;
  FakeHidPort port;
  HidLink link;
  std::size_t L = 0;
};

TEST_P(HidChunkedTest, CommandIsSplitIntoTypedChunks) {
  struct Case {
    std::size_t length;  // relative to L - 3 below
    std::vector<uint8_t> types;
  };
  // Type 0 is a lone chunk, 1 the first, 2 a middle one and 3 the last. With L = 65, p is 62, so a
  // command of 2p + 1 = 125 bytes goes out as 62, 62 and 1 bytes with types 1, 2 and 3.
  const std::size_t p = L - 3;
  // Pass-through commands of the given total length ("BCB60000", Lc, data).
  const Case cases[] = {{p, {0}}, {p + 1, {1, 3}}, {2 * p, {1, 3}}, {2 * p + 1, {1, 2, 3}}, {3 * p + 1, {1, 2, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes command = FromHex("BCB60000");
    // The length byte counts what follows the five header bytes. The longest case, 3 * 62 + 1 =
    // 187, gives 182 and still fits in one byte.
    command.push_back(static_cast<uint8_t>(c.length - 5));
    while (command.size() < c.length) command.push_back(static_cast<uint8_t>(command.size()));
    // The port keeps the reports of earlier cases, so this case's reports start at the old size.
    const std::size_t before = port.Written().size();
    Bytes reply;
    ASSERT_EQ(Exchange(command, reply), 0);
    const auto written = port.Written();
    ASSERT_EQ(written.size() - before, c.types.size());
    Bytes joined;
    for (std::size_t i = 0; i < c.types.size(); ++i) {
      const Bytes& report = written[before + i];
      ASSERT_EQ(report.size(), L);
      EXPECT_EQ(report[0], 0);
      EXPECT_EQ(report[1], c.types[i]);
      const std::size_t m = report[2];
      EXPECT_EQ(m, i + 1 < c.types.size() ? p : c.length - p * i);
      joined.insert(joined.end(), report.begin() + 3, report.begin() + 3 + m);
      EXPECT_TRUE(std::all_of(report.begin() + 3 + m, report.end(), [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(joined, command);
    // The card must see the inner command alone, without the five pass-through bytes.
    EXPECT_EQ(card->Received().back(), Bytes(command.begin() + 5, command.end()));
  }
  EXPECT_EQ(port.FeatureCalls() > 0, link.featureReports);
}

// The card's L bytes plus the terminal's 9000 make L + 2, which exceeds one chunk. The reply must
// hold those bytes alone, with nothing from the wait chunks, and the 50 of the first wait chunk
// must show up as a 50 ms sleep.
TEST_P(HidChunkedTest, WaitChunksAreHonouredAndDropped) {
  Bytes answer(L);  // more than one chunk back
  for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<uint8_t>(0x40 + i);
  card->Answer(FromHex("0084000008"), answer);
  port.SetWaitChunks({50, -1});
  Bytes reply;
  ASSERT_EQ(Exchange(FromHex("BCB60000050084000008"), reply), 0);
  Bytes expected = answer;
  expected.insert(expected.end(), {0x90, 0x00});
  EXPECT_EQ(reply, expected);
  EXPECT_EQ(time.Sleeps(), (std::vector<std::chrono::milliseconds>{2ms, 50ms, 3ms}));
}

TEST_P(HidChunkedTest, MalformedReplyChunksFail) {
  std::vector<Bytes> reply3000;
  for (int i = 0; i < 3000; i += static_cast<int>(L - 3)) reply3000.push_back(Chunk(i == 0 ? 1 : 2, Bytes(L - 3, 0x33)));
  std::vector<Bytes> overflow = reply3000;
  // Skipping the first element keeps a second type 1 chunk out of the sequence, so size is the one
  // thing wrong with it. With L = 65 this makes 49 + 48 chunks of 62 bytes, or 6014 bytes, before
  // the closing chunk.
  overflow.insert(overflow.end(), reply3000.begin() + 1, reply3000.end());
  overflow.push_back(Chunk(3, Bytes(1, 0x33)));
  struct Case {
    const char* name;
    std::vector<Bytes> reports;
  };
  const Case cases[] = {
      {"type 4", {Chunk(4, FromHex("9000"))}},
      {"count beyond the report", {Chunk(0, FromHex("9000"), static_cast<int>(L - 2))}},
      {"reply beyond 4096 bytes", overflow},
      {"device silent", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    port.Close();  // drops what an earlier case left unread
    port.Open("hid:vid_ff00&pid_0001:/dev/hidraw0");
    port.ReplaceNextReply(c.reports);
    Bytes reply;
    EXPECT_EQ(Exchange(FromHex("00A40000023F01"), reply), -1);
  }
}

// This is the accepted side of the limit. With L = 65 it takes 66 chunks of 62 bytes, 4092 in all,
// and a last one of 4. The total is raised before the type is chosen, so the chunk that reaches
// 4096 is the one marked 3.
TEST_P(HidChunkedTest, ReplyOfExactly4096BytesFits) {
  std::vector<Bytes> reports;
  std::size_t total = 0;
  while (total < 4096) {
    const std::size_t m = std::min(L - 3, 4096 - total);
    total += m;
    reports.push_back(Chunk(reports.empty() ? 1 : total == 4096 ? 3 : 2, Bytes(m, 0x44)));
  }
  port.ReplaceNextReply(reports);
  Bytes reply;
  ASSERT_EQ(Exchange(FromHex("00A40000023F01"), reply), 0);
  EXPECT_EQ(reply.size(), 4096u);
}

// The bound is measured by adding up the recorded sleeps. They must reach chunkExchange and may
// pass it by at most 10 ms.
TEST_P(HidChunkedTest, EndlessWaitingEndsAfterTheExchangeBound) {
  port.SetEndlessWait(true);
  port.ReplaceNextReply({});
  Bytes reply;
  EXPECT_EQ(Exchange(FromHex("00A40000023F01"), reply), -1);
  const auto sleeps = time.Sleeps();
  std::chrono::milliseconds total{0};
  for (auto s : sleeps) total += s;
  EXPECT_GE(total, link.chunkExchange);
  EXPECT_LE(total, link.chunkExchange + 10ms);
}

// L - 2 is one byte more than fits after the id, type and count. The size check has to come before
// the write, since no report may reach the port.
TEST_P(HidChunkedTest, ChunkLargerThanTheReportIsNotSent) {
  const Bytes data(L - 2, 0x01);
  EXPECT_EQ(HidSendChunk(link, data.data(), data.size(), 0), -1);
  EXPECT_TRUE(port.Written().empty());
}

INSTANTIATE_TEST_SUITE_P(Reports, HidChunkedTest,
                         ::testing::Values(Lengths("Output65", 65, 0), Lengths("Feature33", 65, 33)),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
