/*
 * Drives PosTerminal through connecting, status, sending, display, update switch and closing
 * against a simulated terminal, PC/SC backend and service. Most tests make a terminal and connect
 * it through GetPosStatus, which also fills the globals g_strPosid and g_strPosData. A full
 * connect sends four commands, so tests clear the command log before they count their own. A
 * failed transport closes the terminal and the next status call connects again, while an error
 * status or a malformed command leaves it open.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ScriptedCard.h"
#include "platform/pcsc/PcscStatus.h"
#include "protocol/ProtocolSettings.h"
#include "support/PosTerminalFixture.h"
#include "terminal/ReaderStatus.h"

namespace {

using sim::Bytes;
using sim::FromHex;
using sim::ToHex;

class PosTerminalTest : public testing_support::PosTerminalFixture {
 protected:
  // Tests start with one reader plugged in; those about a missing terminal remove it first.
  void SetUp() override { devices.AddReader(kReaderName); }

  // The commands the terminal received after the connect sequence.
  std::vector<std::string> CommandsAfterConnect() {
    std::vector<std::string> commands = sim->Commands();
    commands.erase(commands.begin(), commands.begin() + std::min<std::size_t>(4, commands.size()));
    return commands;
  }

  // Reads the settings on each call, so the expected command follows the record they hold instead
  // of a copy kept here.
  std::string SampleRecord() {
    return platform::OperatorSettings::LoadFromApplicationFolder().GetOr("TerminalRecord", "");
  }
};

TEST_F(PosTerminalTest, ConnectIdentifiesTheTerminalAndReadsItsDataBlock) {
  sim->SetIdentity({'1', "131", "A1B2C3D4E5F6"});
  Bytes block(128);
  // The values wrap at 256 (i = 85 gives 256, stored as 0) and yet all 128 differ, so a shifted or
  // swapped byte would show.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(3 * i + 1);
  sim->SetDataBlock(block);
  // Emptied so that values left by an earlier test cannot satisfy the checks below.
  g_strPosid = "";
  g_strPosData = "";
  PosTerminal& pos = MakeTerminal();

  EXPECT_EQ(pos.GetPosStatus(), 0);
  EXPECT_TRUE(pos.PosInitSuccess());
  EXPECT_TRUE(pos.PosInWork());
  EXPECT_TRUE(pos.HasReader());
  EXPECT_TRUE(pos.ResOk());
  EXPECT_EQ(pos.DevicePath(), kReaderName);
  // The order counts: identify, select, write the record, then read the data block. The final 80
  // is the length asked for, 0x80 = 128 bytes, the size of the block set above.
  const std::vector<std::string> expected = {"FF00000014", "00A40000023F01", "00D68B0082" + SampleRecord(),
                                             "00B0850280"};
  EXPECT_EQ(sim->Commands(), expected);
  EXPECT_EQ(ToHex(sim->StoredRecord()), SampleRecord());
  EXPECT_EQ(pos.GetPosType(), "1");
  EXPECT_EQ(pos.GetPosVer(), "131");
  EXPECT_EQ(g_strPosid.Get(), "A1B2C3D4E5F6");
  EXPECT_EQ(g_strPosData.Get(), ToHex(block));

  // Open already: the status asks nothing of the device.
  EXPECT_EQ(pos.GetPosStatus(), 0);
  EXPECT_EQ(sim->Commands().size(), 4u);
}

TEST_F(PosTerminalTest, StatusCodeTellsWhatIsMissing) {
  using State = testing_support::FakeServiceControl::State;
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int status;
  };
  const Case cases[] = {
      {"terminal in work", [] {}, 0},
      {"terminal waits for firmware", [this] { UseTerminalWaitingForFirmware(false); }, 830003},
      {"terminal held by another program",
       [this] { backend->FailConnects(platform::pcsc::kSharingViolation, 8); }, 830002},
      {"no terminal", [this] { devices.RemoveAll(); }, 830001},
      {"no PC/SC context",
       [this] {
         // The reader has to go as well, because a terminal found outranks the context and would
         // give an 83000x code.
         devices.RemoveAll();
         devices.SetContextAvailable(false);
       },
       820002},
      {"service does not start",
       [this] {
         devices.RemoveAll();
         service.state = State::Stopped;
         // The start must be refused too: a stopped service that can be started is started by the
         // status call, which would then report 830001.
         service.startAccepted = false;
       },
       820001},
  };
  for (const Case& c : cases) {
    // The simulators are shared by all rows, so each row first goes back to a working terminal and
    // then applies its one change. Removing before adding keeps a single reader in the list.
    devices.RemoveAll();
    devices.AddReader(kReaderName);
    devices.SetContextAvailable(true);
    sim->SetUpdateMode(false);
    service.state = State::Running;
    service.startAccepted = true;
    c.arrange();
    PosTerminal& pos = MakeTerminal();
    EXPECT_EQ(pos.GetPosStatus(), c.status) << c.what;
    pos.ClosePos();
  }
}

TEST_F(PosTerminalTest, StatusStartsAStoppedServiceFirst) {
  devices.RemoveAll();
  // 830001 instead of 820001 shows that the start took effect before the code was chosen.
  service.state = testing_support::FakeServiceControl::State::Stopped;
  PosTerminal& pos = MakeTerminal();
  EXPECT_EQ(pos.GetPosStatus(), 830001);
  EXPECT_EQ(service.CountOf("start"), 1);
}

// The context that shows the service at work answers the context question
// too: neither the manager nor a second context is asked for.
TEST_F(PosTerminalTest, AServiceThatAnswersNeedsNoManagerAndNoSecondContext) {
  struct Case {
    bool answers;
    int contextChecks;
    std::vector<std::string> managerCalls;
  };
  // A service that answers costs no further context check and no manager call. One that does not
  // leads to a single context check and to the manager being opened and queried twice.
  const Case cases[] = {
      {true, 0, {}},
      {false, 1, {"open", "query", "query"}},
  };
  for (const Case& c : cases) {
    service.answers = c.answers;
    devices.RemoveAll();
    PosTerminal& pos = MakeTerminal();
    // Both counts run on over the rows, so only the growth during the status call is compared.
    const int checksBefore = devices.ContextChecks();
    const std::size_t callsBefore = service.Calls().size();
    EXPECT_EQ(pos.GetPosStatus(), 830001) << c.answers;
    EXPECT_EQ(devices.ContextChecks() - checksBefore, c.contextChecks) << c.answers;
    const auto calls = service.Calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(callsBefore), calls.end()),
              c.managerCalls)
        << c.answers;
  }
}

TEST_F(PosTerminalTest, ShortIdentificationEndsTheConnectButKeepsTheTerminalOpen) {
  PosTerminal& pos = MakeTerminal();
  ASSERT_EQ(pos.GetPosStatus(), 0);
  // The global outlives ClosePos, so the old id can be compared after the second connect.
  const std::string id = g_strPosid.Get();
  pos.ClosePos();

  // A new identity makes any refresh visible: if the connect asked again or took over fields, type
  // 2 would appear below.
  sim->SetIdentity({'2', "999", "FFFFFFFFFFFF"});
  sim->ClearCommands();
  // This reply has 20 characters, too few for the identification fields. It answers the first
  // command, the connect stops there, and type 4, version 130 and the id of the first connect
  // remain.
  sim->QueueReply(FromHex("54415256303030319000"));
  pos.ConnectPos();
  EXPECT_TRUE(pos.PosInitSuccess());
  EXPECT_EQ(sim->Commands(), std::vector<std::string>{"FF00000014"});
  EXPECT_EQ(pos.GetPosType(), "4");
  EXPECT_EQ(pos.GetPosVer(), "130");
  EXPECT_EQ(g_strPosid.Get(), id);
}

TEST_F(PosTerminalTest, ResendsOnceAfterABusyReply) {
  PosTerminal& pos = MakeTerminal();
  ASSERT_EQ(pos.GetPosStatus(), 0);
  struct Case {
    std::vector<std::string> replies;
    bool ok;
    std::string reply;
    std::size_t sent;
  };
  // BC12 makes SendCmd send the same command once more. If that fails too, the second reply comes
  // first and the busy one is appended: 6A82 after BC12 gives 6A82BC12. On success only the second
  // reply is returned.
  const Case cases[] = {
      {{"BC12", "9000"}, true, "9000", 2},
      {{"BC12", "6A82"}, false, "6A82BC12", 2},
      {{"BC12", "BC34"}, false, "BC34BC12", 2},  // a second busy reply is not resent
      {{"6A82"}, false, "6A82", 1},
      {{"BC1290"}, false, "BC1290", 1},  // busy replies have exactly four characters
  };
  for (const Case& c : cases) {
    // Cleared per row so that the count covers this call alone, with any resend in it.
    sim->ClearCommands();
    for (const std::string& r : c.replies) sim->QueueReply(FromHex(r));
    std::string reply;
    EXPECT_EQ(pos.SendCmd("BFBB000000", reply), c.ok) << c.replies.front();
    EXPECT_EQ(reply, c.reply);
    EXPECT_EQ(sim->Commands().size(), c.sent);
    EXPECT_TRUE(pos.PosInitSuccess());
  }
}

TEST_F(PosTerminalTest, PassThroughNeedsTheCardsAndTheTerminalsStatus) {
  auto card = std::make_shared<sim::ScriptedCard>();
  card->Answer(FromHex("0084000008"), FromHex("11223344556677889000"));
  card->Answer(FromHex("00B0950000"), FromHex("6A82"));
  sim->InsertCard(card);
  PosTerminal& pos = MakeTerminal();
  ASSERT_EQ(pos.GetPosStatus(), 0);
  std::string reply;
  // The card gets what follows BCB6000005, here 0084000008. Its data and its own 9000 come back
  // between the 0A00 header and the terminal's 9000.
  EXPECT_TRUE(pos.SendCmd("BCB60000050084000008", reply));
  EXPECT_EQ(reply, "0A00112233445566778890009000");  // the terminal's header over PC/SC
  // The terminal reports 9000 but the card 6A82, so the call fails; the link itself worked, and
  // the terminal stays open.
  EXPECT_FALSE(pos.SendCmd("BCB600000500B0950000", reply));
  EXPECT_EQ(reply, "0A006A829000");
  EXPECT_TRUE(pos.PosInitSuccess());
}

TEST_F(PosTerminalTest, TransportFailureClosesTheTerminal) {
  PosTerminal& pos = MakeTerminal();
  ASSERT_EQ(pos.GetPosStatus(), 0);
  // Just one transmit fails, so the connect at the end of the test can succeed.
  backend->FailTransmits(static_cast<int32_t>(0x80100016u), 1);
  std::string reply;
  EXPECT_FALSE(pos.SendCmd("BCC7000000", reply));
  EXPECT_EQ(reply, "FFFF80100016");
  EXPECT_FALSE(pos.PosInitSuccess());
  EXPECT_EQ(pos.ReaderStatus(), static_cast<int32_t>(0x80100016u));
  // An ordinary transport error does not restart the service; a hang does, as the next test shows.
  EXPECT_EQ(service.CountOf("stop"), 0);

  // The next use connects again, and writes the record again.
  sim->ClearCommands();
  EXPECT_EQ(pos.GetPosStatus(), 0);
  EXPECT_EQ(sim->Commands().size(), 4u);
}

TEST_F(PosTerminalTest, HungTerminalIsAbandonedAndTheServiceRestarted) {
  PosTerminal& pos = MakeTerminal();
  ASSERT_EQ(pos.GetPosStatus(), 0);
  // Set after the connect, so the hang hits the command below.
  sim->HangNext();
  std::string reply;
  EXPECT_FALSE(pos.SendCmd("BCC7000000", reply));
  EXPECT_EQ(reply, "FFFFEEEE");
  EXPECT_FALSE(pos.PosInitSuccess());
  EXPECT_EQ(pos.ReaderStatus(), kStatusTimeout);
  EXPECT_EQ(service.CountOf("stop"), 1);
  // Only a lower bound, since what matters is that the stopped service was started again.
  EXPECT_GE(service.CountOf("start"), 1);
  // Lets go of the call still held in the simulator before the test ends.
  sim->ReleaseHangs();
}

TEST_F(PosTerminalTest, MalformedCommandIsRefusedWithoutClosing) {
  PosTerminal& pos = MakeTerminal();
  ASSERT_EQ(pos.GetPosStatus(), 0);
  sim->ClearCommands();
  std::string reply;
  // The Z is no hex digit, so the command is refused before anything is sent. The reply has the
  // form of a transport failure, but the terminal is not closed for it.
  EXPECT_FALSE(pos.SendCmd("BCC70000Z0", reply));
  EXPECT_EQ(reply, "FFFF57");
  EXPECT_TRUE(pos.PosInitSuccess());
  EXPECT_TRUE(sim->Commands().empty());
  EXPECT_TRUE(pos.SendCmd("BCC7000000", reply));
}

TEST_F(PosTerminalTest, SendingWithoutAnyTerminalFailsAsTransport) {
  devices.RemoveAll();
  PosTerminal& pos = MakeTerminal();
  // A leftover text, to show that the reply is overwritten on failure as well.
  std::string reply = "old";
  EXPECT_FALSE(pos.SendCmd("BCC7000000", reply));
  EXPECT_EQ(reply, "FFFF0");
  EXPECT_FALSE(pos.PosInitSuccess());
}

// Which display and signal commands reach a terminal of each type.
TEST_F(PosTerminalTest, DisplayAndSignalsGoOnlyToTheirTerminalTypes) {
  // The whole sequence is compared, so both lists follow the order of the calls in the loop.
  const std::vector<std::string> signals = {"BCC7000000", "BFBB030000", "BFBB000000"};
  const std::vector<std::string> display = {"BFDE000000", "BFDF000000", "BFDF000000", "BFDC000003001000",
                                            "BFDC000003FF0500", "BFDD000003345678"};
  struct Case {
    char type;
    bool getsSignals;
    bool getsDisplay;
  };
  for (const Case c : {Case{'4', true, true}, Case{'2', false, false}, Case{'1', false, false}}) {
    sim->SetIdentity({c.type, "200", "000000000001"});
    PosTerminal& pos = MakeTerminal();
    ASSERT_EQ(pos.GetPosStatus(), 0);
    // Drops the four commands of the connect, which would otherwise head the list.
    sim->ClearCommands();
    pos.SendC7();
    pos.SignalFailure();
    pos.SignalSuccess();
    pos.ClearDisplay();
    pos.ClearBalance();
    pos.ShowAmount("00001000");
    pos.ShowAmount("-0000500");
    pos.ShowBalance("12345678");
    pos.ShowBalance("1000");  // not a cents text: nothing sent
    std::vector<std::string> expected;
    if (c.type != '2') expected = signals;
    if (c.type == '4') expected.insert(expected.end(), display.begin(), display.end());
    EXPECT_EQ(sim->Commands(), expected) << "type " << c.type;
    pos.ClosePos();
  }
}

TEST_F(PosTerminalTest, DisplayAndSignalsNeedAnOpenTerminalInWork) {
  PosTerminal& pos = MakeTerminal();
  pos.SendC7();
  pos.ShowAmount("00001000");
  EXPECT_TRUE(sim->Commands().empty());  // never connected: nothing sent, no connect either

  UseTerminalWaitingForFirmware(false);
  // Connecting to a terminal that waits for firmware leaves no command in the log, so nothing
  // needs clearing before the check below.
  ASSERT_EQ(pos.GetPosStatus(), 830003);
  pos.SignalSuccess();
  pos.ClearDisplay();
  EXPECT_TRUE(sim->Commands().empty());
}

TEST_F(PosTerminalTest, AgeOfTheFirmwareComesFromTheIdentification) {
  struct Case {
    char type;
    const char* version;
    bool old;
  };
  const Case cases[] = {{'4', "110", true}, {'4', "111", false}, {'1', "129", true},
                        {'1', "130", false}, {'3', "FF5", true}, {'2', "001", false}};
  // Type and version are read during the connect, so each row sets the identity first and then
  // connects a terminal of its own.
  for (const Case& c : cases) {
    sim->SetIdentity({c.type, c.version, "000000000001"});
    PosTerminal& pos = MakeTerminal();
    ASSERT_EQ(pos.GetPosStatus(), 0);
    EXPECT_EQ(pos.IsOldVerPos(), c.old) << c.type << " " << c.version;
    pos.ClosePos();
  }
}

TEST_F(PosTerminalTest, UpdateSwitchDependsOnTheType) {
  const std::string pattern =
      platform::OperatorSettings::LoadFromApplicationFolder().GetOr("TerminalUpdatePattern", "");
  // The simulator has to know the pattern to recognise it as the request for an update.
  sim->SetUpdatePattern(FromHex(pattern));

  PosTerminal& type4 = MakeTerminal();
  ASSERT_EQ(type4.GetPosStatus(), 0);
  sim->ClearCommands();
  // Type 4 is sent the operator's pattern itself as the command, type 1 the fixed BFAC000600.
  EXPECT_TRUE(type4.EnterUpdate());
  EXPECT_EQ(sim->Commands(), std::vector<std::string>{pattern});
  EXPECT_TRUE(sim->UpdateRequested());
  type4.ClosePos();

  sim->SetIdentity({'1', "120", "000000000001"});
  PosTerminal& type1 = MakeTerminal();
  ASSERT_EQ(type1.GetPosStatus(), 0);
  sim->ClearCommands();
  EXPECT_TRUE(type1.EnterUpdate());
  EXPECT_EQ(sim->Commands(), std::vector<std::string>{"BFAC000600"});
}

TEST_F(PosTerminalTest, UpdateSwitchOfType4NeedsTheOperatorsPattern) {
  PosTerminal& pos = MakeTerminal(true, "<TerminalUpdatePattern></TerminalUpdatePattern>");
  ASSERT_EQ(pos.GetPosStatus(), 0);
  sim->ClearCommands();
  // Type 4 does not fall back on the command of type 1; the switch fails with nothing sent.
  EXPECT_FALSE(pos.EnterUpdate());
  EXPECT_TRUE(sim->Commands().empty());
}

TEST_F(PosTerminalTest, WithoutAValidRecordTheConnectStopsBeforeWritingIt) {
  g_strPosData = "before";
  PosTerminal& pos = MakeTerminal(true, "<TerminalRecord>6E80</TerminalRecord>");
  // The connect ends after the select, yet the terminal counts as open and in work. The data block
  // is read only after the record is written, so the global keeps its marker.
  EXPECT_EQ(pos.GetPosStatus(), 0);
  EXPECT_EQ(sim->Commands(), (std::vector<std::string>{"FF00000014", "00A40000023F01"}));
  EXPECT_EQ(g_strPosData.Get(), "before");
}

TEST_F(PosTerminalTest, ConcurrentConnectsOpenTheDeviceOnce) {
  PosTerminal& pos = MakeTerminal();
  std::vector<std::thread> workers;
  std::vector<int> statuses(4, -1);
  // The vector has its full size before the threads start and each thread writes only its own
  // element, so no lock is needed. The initial -1 cannot pass for a status of 0.
  for (std::size_t i = 0; i < statuses.size(); ++i)
    workers.emplace_back([&, i] { statuses[i] = pos.GetPosStatus(); });
  for (auto& w : workers) w.join();
  for (int s : statuses) EXPECT_EQ(s, 0);
  // The first caller connects and the others find the terminal open, so there is one attempt and
  // one set of four commands.
  EXPECT_EQ(backend->Calls().connectAttempts, 1);
  EXPECT_EQ(sim->Commands().size(), 4u);
}

TEST_F(PosTerminalTest, CloseWaitsForACommandInFlight) {
  PosTerminal& pos = MakeTerminal();
  ASSERT_EQ(pos.GetPosStatus(), 0);
  std::atomic<int> failures{0};
  std::thread sender([&] {
    for (int i = 0; i < 200; ++i) {
      std::string reply;
      // FFFF0 is the reply when no terminal is open, which is expected between a close and the
      // next connect. Any other failure would mean that a command was cut off.
      if (!pos.SendCmd("BCC7000000", reply) && reply != "FFFF0") ++failures;
    }
  });
  for (int i = 0; i < 40; ++i) {
    pos.ClosePos();
    pos.ConnectPos();
  }
  // Joined before the count is read, and before the locals the thread refers to go out of scope.
  sender.join();
  // Every command either went through whole or found the terminal closed.
  EXPECT_EQ(failures, 0);
}

}  // namespace
