/*
 * Covers ReaderComm over a simulated PC/SC backend: opening with retries, command checks,
 * transport failures, the T=0 follow-up and closing. Tests inject errors or queue replies first,
 * then call Open and Transmit or Exchange, and compare the result with the backend's call counters
 * and the commands the terminal saw. Transmit applies the T=0 rules to the reply, while Exchange
 * returns it untouched. Sleeps between connect attempts are recorded by the fake clock, so retry
 * timing is checked exactly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "ReaderCommFixture.h"
#include "ScriptedCard.h"
#include "platform/pcsc/PcscStatus.h"

namespace reader_test {
namespace {

using platform::pcsc::kRemovedCard;
using platform::pcsc::kSharingViolation;

TEST_F(ReaderCommTest, OpensPcscReaderExclusivelyAndAnswersInUpperCase) {
  auto reader = MakeReader();
  ASSERT_TRUE(reader->Open(kPcscName));
  EXPECT_FALSE(reader->IsHid());
  EXPECT_TRUE(reader->InWork());
  EXPECT_EQ(backend->LastReader(), kPcscName);
  EXPECT_FALSE(backend->LastShared());

  std::string reply;
  // The command goes in as lower-case hex, yet the terminal's log and the reply are both in upper
  // case.
  ASSERT_TRUE(reader->Transmit("ff00000014", reply));
  EXPECT_EQ(reply, "5441525630303031" "1304" "00000000" "000012345678" "9000");
  EXPECT_EQ(terminal->Commands(), (std::vector<std::string>{"FF00000014"}));
  EXPECT_EQ(reader->Status(), 0);
}

TEST_F(ReaderCommTest, OpensSharedWhenTheConfigurationSaysSo) {
  ReaderConfig config = HttpReaderConfig();
  config.shared = true;
  auto reader = MakeReader(config);
  ASSERT_TRUE(reader->Open(kPcscName));
  EXPECT_TRUE(backend->LastShared());
}

// A second Open succeeds only for the name already open. Another name is refused without
// disturbing the running connection, so both counters stay at 1 and the device name is kept.
TEST_F(ReaderCommTest, OpenOnARunningWorkerNeverReopens) {
  auto reader = MakeReader();
  ASSERT_TRUE(reader->Open(kPcscName));
  EXPECT_TRUE(reader->Open(kPcscName));
  EXPECT_FALSE(reader->Open("Tarvo THK20F07AC USB CCID 01 00"));
  EXPECT_EQ(backend->Calls().connections, 1);
  EXPECT_EQ(backend->Calls().connectAttempts, 1);
  EXPECT_EQ(reader->DeviceName(), kPcscName);
}

// One retry scenario: the backend fails the first `failures` connects with `error`. The other
// fields say whether Open succeeds in the end, how many connects it made and how long it slept in
// total.
struct ConnectCase {
  const char* name;
  int32_t error;
  int failures;
  bool opens;
  int attempts;
  std::chrono::milliseconds slept;
};

void PrintTo(const ConnectCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in beside the one from ReaderCommTest.
class ConnectRetryTest : public ReaderCommTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectRetryTest, RetriesOnlySharingViolationsAndRemovedCards) {
  const ConnectCase& c = GetParam();
  backend->FailConnects(c.error, c.failures);
  auto reader = MakeReader();
  EXPECT_EQ(reader->Open(kPcscName), c.opens);
  EXPECT_EQ(backend->Calls().connectAttempts, c.attempts);
  EXPECT_EQ(TotalSleep(time.Sleeps()), c.slept);
  // When the attempts run out, the status is the code of the connect error itself.
  EXPECT_EQ(reader->Status(), c.opens ? 0 : c.error);
  EXPECT_EQ(reader->IsOpen(), c.opens);
  if (!c.opens) {
    // The failed open released the context it had made.
    EXPECT_EQ(backend->Calls().contextReleases, 1);
  }
}

// A sharing violation costs 100 ms per retry and a removed card 500 ms, so two removals make 1000
// ms. Open stops after eight attempts and does not sleep after the last: eight sharing violations
// give 7 * 100 = 700 ms and a failure, while seven take the same time and succeed on the eighth
// attempt.
INSTANTIATE_TEST_SUITE_P(
    Connect, ConnectRetryTest,
    ::testing::Values(ConnectCase{"SharingViolationThrice", kSharingViolation, 3, true, 4, 300ms},
                      ConnectCase{"RemovedCardTwice", kRemovedCard, 2, true, 3, 1000ms},
                      ConnectCase{"SharingViolationSevenTimes", kSharingViolation, 7, true, 8, 700ms},
                      ConnectCase{"SharingViolationForEver", kSharingViolation, 8, false, 8, 700ms},
                      ConnectCase{"OtherErrorIsFinal", static_cast<int32_t>(0x80100009u), 1, false, 1, 0ms}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a context there is nothing to connect with, so Open must stop before the first connect
// attempt.
TEST_F(ReaderCommTest, ContextFailureIsTheStatus) {
  backend->FailContext(platform::pcsc::kNoService);
  auto reader = MakeReader();
  EXPECT_FALSE(reader->Open(kPcscName));
  EXPECT_EQ(reader->Status(), platform::pcsc::kNoService);
  EXPECT_EQ(backend->Calls().connectAttempts, 0);
}

// Open succeeds in each case and InWork alone differs. The second and third ATRs differ just in
// their fifth byte, AC against AB, and the four-byte ATR checks that the marker is not looked for
// past the end.
TEST_F(ReaderCommTest, TerminalWaitingForFirmwareIsNotInWork) {
  struct Case {
    const char* name;
    sim::Bytes atr;
    bool inWork;
  };
  const Case cases[] = {
      {"FMSH FM15160 00 00", sim::FromHex("3B680000544152564F54484B"), false},
      {kPcscName, sim::FromHex("3B680007AC55504441544500"), false},
      {kPcscName, sim::FromHex("3B680007AB55504441544500"), true},
      {kPcscName, sim::FromHex("3B680007"), true},  // too short to carry the marker
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(sim::ToHex(c.atr));
    backend->SetAtr(c.atr);
    auto reader = MakeReader();
    ASSERT_TRUE(reader->Open(c.name));
    EXPECT_EQ(reader->InWork(), c.inWork);
  }
}

// With status queries failing, the firmware name still opens, which shows that the name alone
// settles InWork there. Any other reader needs the query, so its failure fails Open and becomes
// the status.
TEST_F(ReaderCommTest, FirmwareReaderNameNeedsNoStatusQuery) {
  backend->FailStatus(static_cast<int32_t>(0x8010001Fu));
  auto reader = MakeReader();
  EXPECT_TRUE(reader->Open("FMSH FM15160 00 00"));
  EXPECT_FALSE(reader->InWork());
  reader->Close();
  EXPECT_FALSE(reader->Open(kPcscName));
  EXPECT_EQ(reader->Status(), static_cast<int32_t>(0x8010001Fu));
}

// Having no device is not recorded as an error code: the call returns false, the status stays 0
// and the caller's string is left alone.
TEST_F(ReaderCommTest, ExchangeWithoutDeviceFailsWithStatusZero) {
  auto reader = MakeReader();
  std::string reply = "untouched";
  EXPECT_FALSE(reader->Exchange("00A40000023F01", reply));
  EXPECT_EQ(reader->Status(), 0);
  EXPECT_EQ(reply, "untouched");
}

TEST_F(ReaderCommTest, MalformedCommandsAreRefusedBeforeAnyIo) {
  auto reader = MakeReader();
  ASSERT_TRUE(reader->Open(kPcscName));
  // These are empty, odd in length, not hex, or too long: 8194 digits are 4097 bytes, one over the
  // limit.
  const std::string cases[] = {"", "0", "00A", "ZZ00", "00 A4", "0x00", std::string(8194, '0')};
  for (const std::string& command : cases) {
    SCOPED_TRACE(command.substr(0, 16));
    std::string reply;
    EXPECT_FALSE(reader->Exchange(command, reply));
    EXPECT_EQ(reader->Status(), kStatusBadCommand);
    // A bad command is the caller's mistake and says nothing about the device, so it stays open,
    // unlike after a transport failure.
    EXPECT_TRUE(reader->IsOpen());
  }
  EXPECT_TRUE(terminal->Commands().empty());
  std::string reply;
  EXPECT_TRUE(reader->Exchange(std::string(8192, 'a'), reply));  // 4096 bytes: the largest command
  EXPECT_EQ(terminal->Commands().size(), 1u);
}

// After a failed transmit the card and the context are each released once, and the caller's reply
// keeps its old value. The fault is set for a single transmit, and the same reader object can then
// be opened again.
TEST_F(ReaderCommTest, TransportFailureClosesTheDevice) {
  auto reader = MakeReader();
  ASSERT_TRUE(reader->Open(kPcscName));
  const int32_t gone = static_cast<int32_t>(0x80100017u);
  backend->FailTransmits(gone, 1);
  std::string reply = "kept";
  EXPECT_FALSE(reader->Transmit("00A40000023F01", reply));
  EXPECT_EQ(reader->Status(), gone);
  EXPECT_EQ(reply, "kept");
  EXPECT_FALSE(reader->IsOpen());
  EXPECT_EQ(backend->Calls().disconnects, 1);
  EXPECT_EQ(backend->Calls().contextReleases, 1);
  EXPECT_TRUE(reader->Open(kPcscName));  // and it can be opened again
}

// One T=0 scenario. An empty `second` means no further reply is queued, and an empty `getResponse`
// means the terminal must see no second command.
struct GetResponseCase {
  const char* name;
  std::string first;
  std::string second;  // the answer to GET RESPONSE, if one is expected
  std::string getResponse;
  std::string result;
};

void PrintTo(const GetResponseCase& c, std::ostream* out) { *out << c.name; }

// Gives the bytes 01 to 35 in hex, 106 digits in all, each byte different so that a cut at the
// wrong place shows.
std::string Bytes53() {
  std::string data;
  for (int i = 0; i < 53; ++i) data += sim::ToHex(sim::Bytes{static_cast<uint8_t>(i + 1)});
  return data;
}

class GetResponseTest : public ReaderCommTest, public ::testing::WithParamInterface<GetResponseCase> {};

TEST_P(GetResponseTest, FetchesAnnouncedBytesOnce) {
  const GetResponseCase& c = GetParam();
  terminal->QueueReply(sim::FromHex(c.first));
  if (!c.second.empty()) terminal->QueueReply(sim::FromHex(c.second));
  auto reader = MakeReader();
  ASSERT_TRUE(reader->Open(kPcscName));
  std::string reply;
  ASSERT_TRUE(reader->Transmit("80CA000000", reply));
  EXPECT_EQ(reply, c.result);
  // The log must match exactly, so an unexpected extra GET RESPONSE fails the test as surely as a
  // missing one.
  std::vector<std::string> expected{"80CA000000"};
  if (!c.getResponse.empty()) expected.push_back(c.getResponse);
  EXPECT_EQ(terminal->Commands(), expected);
}

// A reply of exactly 61xx is followed by GET RESPONSE for xx bytes, so 6110 asks for 10. After
// 6134 the terminal's 53 bytes are cut to 104 digits, which drops the last byte, and 9000 is put
// after them. The four-byte answer to the same request is passed on as it came. A second 61xx is
// returned to the caller, so there is no loop.
INSTANTIATE_TEST_SUITE_P(
    T0, GetResponseTest,
    ::testing::Values(
        // 0x34 is fetched as 0x35; a full answer keeps 52 bytes and gets "9000".
        GetResponseCase{"Announced34", "6134", Bytes53() + "9000", "00C0000035", Bytes53().substr(0, 104) + "9000"},
        GetResponseCase{"Announced34ShortAnswerUnchanged", "6134", "01029000", "00C0000035", "01029000"},
        GetResponseCase{"Announced10Unchanged", "6110", "00112233445566778899AABBCCDDEEFF9000", "00C0000010",
                        "00112233445566778899AABBCCDDEEFF9000"},
        GetResponseCase{"AskedOnlyOnce", "6110", "6108", "00C0000010", "6108"},
        GetResponseCase{"LongerReplyIsNotAnAnnouncement", "613400", "", "", "613400"},
        GetResponseCase{"OtherStatusWord", "6A82", "", "", "6A82"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same 6134 that makes Transmit send a GET RESPONSE comes back as it is from Exchange, with
// one command in the log.
TEST_F(ReaderCommTest, ExchangeDoesNotApplyTheT0Rules) {
  terminal->QueueReply(sim::FromHex("6134"));
  auto reader = MakeReader();
  ASSERT_TRUE(reader->Open(kPcscName));
  std::string reply;
  ASSERT_TRUE(reader->Exchange("80CA000000", reply));
  EXPECT_EQ(reply, "6134");
  EXPECT_EQ(terminal->Commands().size(), 1u);
}

// The counters are read straight after Close with no waiting, so the release must be finished by
// the time Close returns. The device name outlives the connection.
TEST_F(ReaderCommTest, CloseReleasesTheDeviceAndEndsTheWorker) {
  auto reader = MakeReader();
  ASSERT_TRUE(reader->Open(kPcscName));
  reader->Close();
  EXPECT_FALSE(reader->IsOpen());
  EXPECT_EQ(backend->Calls().disconnects, 1);
  EXPECT_EQ(backend->Calls().contextReleases, 1);
  reader->Close();  // closing twice is harmless
  EXPECT_EQ(reader->DeviceName(), kPcscName);
}

// Both readers share one backend, so the first one's exclusive connection blocks the second
// through all its retries. The failed Open leaves the second reader reusable, and it connects once
// the first has closed.
TEST_F(ReaderCommTest, SecondExclusiveOpenMeetsSharingViolation) {
  auto first = MakeReader();
  auto second = MakeReader();
  ASSERT_TRUE(first->Open(kPcscName));
  EXPECT_FALSE(second->Open(kPcscName));
  EXPECT_EQ(second->Status(), kSharingViolation);
  first->Close();
  EXPECT_TRUE(second->Open(kPcscName));
}

}  // namespace
}  // namespace reader_test
