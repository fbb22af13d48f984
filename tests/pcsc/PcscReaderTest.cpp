#include <PCSC/winscard.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ForwardingPcscConnection.h"
#include "PcscdInstance.h"
#include "TerminalSim.h"
#include "VpcdCard.h"
#include "platform/pcsc/PcscReaderList.h"
#include "platform/pcsc/PcscStatus.h"
#include "support/FakeTime.h"
#include "terminal/IDeviceBackend.h"
#include "terminal/ReaderComm.h"
#include "terminal/ReaderEnum.h"

namespace {

using namespace std::chrono_literals;

// Another program resets the card in a reader that is open shared.
void ResetByAnotherProgram(const char* reader) {
  SCARDCONTEXT context = 0;
  ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context), SCARD_S_SUCCESS);
  SCARDHANDLE other = 0;
  DWORD protocol = 0;
  ASSERT_EQ(SCardConnect(context, reader, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &other, &protocol),
            SCARD_S_SUCCESS);
  EXPECT_EQ(SCardReconnect(other, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, SCARD_RESET_CARD,
                           &protocol),
            SCARD_S_SUCCESS);
  SCardDisconnect(other, SCARD_LEAVE_CARD);
  SCardReleaseContext(context);
}

// The system's smart-card stack, with something done to the card once, right
// after the connect of an open and before the open reads the card's status.
class BetweenConnectAndStatus final : public IDeviceBackend {
 public:
  explicit BetweenConnectAndStatus(std::function<void()> act)
      : act_(std::make_shared<std::function<void()>>(std::move(act))) {}

  std::unique_ptr<platform::pcsc::IPcscConnection> CreatePcscConnection() override {
    return std::make_unique<Connection>(system_->CreatePcscConnection(), act_);
  }
  std::unique_ptr<platform::hid::IHidPort> CreateHidPort() override { return system_->CreateHidPort(); }

 private:
  class Connection final : public sim::ForwardingPcscConnection {
   public:
    Connection(std::unique_ptr<platform::pcsc::IPcscConnection> inner, std::shared_ptr<std::function<void()>> act)
        : ForwardingPcscConnection(std::move(inner)), act_(std::move(act)) {}
    int32_t Connect(const std::string& reader, bool shared) override {
      const int32_t result = ForwardingPcscConnection::Connect(reader, shared);
      if (result == 0 && *act_) std::exchange(*act_, nullptr)();
      return result;
    }

   private:
    std::shared_ptr<std::function<void()>> act_;
  };

  std::shared_ptr<IDeviceBackend> system_ = SystemDeviceBackend();
  std::shared_ptr<std::function<void()>> act_;
};

// The product's PC/SC path, unchanged, against a real pcscd whose vpcd
// readers carry terminal names; the simulated terminal is the card.
class PcscReaderTest : public ::testing::Test {
 protected:
  static constexpr const char* kTerminal = "Tarvo THK20F07AC USB CCID 00 00";
  static constexpr const char* kTerminalSecondSlot = "Tarvo THK20F07AC USB CCID 00 01";
  static constexpr const char* kFirmwareReader = "FMSH FM15160 00 00";

  void SetUp() override {
    if (const std::string why = sim::PcscdInstance::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    std::string error;
    if (!daemon.Start(15s, error)) {
      if (error.find("namespace") != std::string::npos) GTEST_SKIP() << error;
      FAIL() << error;
    }
  }

  void TearDown() override {
    for (auto& card : cards) card->Stop();
    daemon.Stop();
  }

  // Puts a simulated terminal as a card into a slot and waits until pcscd sees it.
  std::shared_ptr<sim::TerminalSim> Insert(sim::PcscdInstance& into, const std::string& reader, int slot) {
    auto terminal = std::make_shared<sim::TerminalSim>();
    cards.push_back(std::make_unique<sim::VpcdCard>(terminal, into.Port(slot)));
    EXPECT_TRUE(cards.back()->Start(10s));
    EXPECT_TRUE(into.WaitForCard(reader, true, 10s)) << into.Log();
    return terminal;
  }
  std::shared_ptr<sim::TerminalSim> Insert(const std::string& reader, int slot) {
    return Insert(daemon, reader, slot);
  }

  sim::PcscdInstance daemon{"Tarvo THK20F07AC USB CCID"};
  std::vector<std::unique_ptr<sim::VpcdCard>> cards;
};

TEST_F(PcscReaderTest, EnumReadersListsTheDaemonsTerminals) {
  EXPECT_EQ(daemon.Readers(), (std::vector<std::string>{kTerminal, kTerminalSecondSlot}));
  std::vector<std::string> found;
  EnumReaders(found);
  std::vector<std::string> readers;
  for (const auto& name : found)
    if (name.rfind("hid:", 0) != 0) readers.push_back(name);  // HID terminals of this machine come first
  EXPECT_EQ(readers, daemon.Readers());
}

TEST_F(PcscReaderTest, OpensAndExchangesThroughTheRealStack) {
  auto terminal = Insert(kTerminal, 0);
  ReaderComm reader;
  ASSERT_TRUE(reader.Open(kTerminal)) << std::hex << reader.Status();
  EXPECT_TRUE(reader.InWork());
  std::string reply;
  ASSERT_TRUE(reader.Transmit("ff00000014", reply));
  EXPECT_EQ(reply, "5441525630303031" "1304" "00000000" "000012345678" "9000");

  // T=0: the announced bytes are fetched with GET RESPONSE through pcscd.
  std::string data;
  for (int i = 0; i < 53; ++i) data += "A5";
  terminal->QueueReply(sim::FromHex("6134"));
  terminal->QueueReply(sim::FromHex(data + "9000"));
  ASSERT_TRUE(reader.Transmit("80CA000000", reply));
  EXPECT_EQ(reply, data.substr(0, 104) + "9000");
  const auto commands = terminal->Commands();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[commands.size() - 2], "80CA000000");
  EXPECT_EQ(commands.back(), "00C0000035");
}

TEST_F(PcscReaderTest, SecondExclusiveOpenMeetsSharingViolation) {
  Insert(kTerminal, 0);
  testing_support::FakeTime time;  // the eight connect attempts need no real waits
  ReaderComm first;
  ReaderComm second;
  ASSERT_TRUE(first.Open(kTerminal));
  EXPECT_FALSE(second.Open(kTerminal));
  EXPECT_EQ(second.Status(), platform::pcsc::kSharingViolation);
  EXPECT_EQ(time.Sleeps().size(), 7u);
  first.Close();
  EXPECT_TRUE(second.Open(kTerminal)) << std::hex << second.Status();
}

TEST_F(PcscReaderTest, TerminalsWaitingForFirmwareAreNotInWork) {
  // By the ATR of the card: bytes 4 and 5 are 07 AC.
  auto updating = std::make_shared<sim::TerminalSim>();
  updating->SetUpdateMode(true, sim::TerminalSim::UpdateLook::AtrMarker);
  cards.push_back(std::make_unique<sim::VpcdCard>(updating, daemon.Port(1)));
  ASSERT_TRUE(cards.back()->Start(10s));
  ASSERT_TRUE(daemon.WaitForCard(kTerminalSecondSlot, true, 10s));
  {
    ReaderComm byAtr;
    ASSERT_TRUE(byAtr.Open(kTerminalSecondSlot)) << std::hex << byAtr.Status();
    EXPECT_FALSE(byAtr.InWork());
  }
  for (auto& card : cards) card->Stop();
  cards.clear();
  daemon.Stop();

  // By the reader's name alone, whatever the card answers.
  sim::PcscdInstance firmwareReader("FMSH FM15160");
  std::string error;
  ASSERT_TRUE(firmwareReader.Start(15s, error)) << error;
  Insert(firmwareReader, kFirmwareReader, 0);
  ReaderComm byName;
  ASSERT_TRUE(byName.Open(kFirmwareReader)) << std::hex << byName.Status();
  EXPECT_FALSE(byName.InWork());
  for (auto& card : cards) card->Stop();
}

TEST_F(PcscReaderTest, CardLeavingTheReaderClosesTheDevice) {
  Insert(kTerminal, 0);
  ReaderComm reader;
  ASSERT_TRUE(reader.Open(kTerminal));
  cards.back()->Stop();
  ASSERT_TRUE(daemon.WaitForCard(kTerminal, false, 10s));
  std::string reply;
  EXPECT_FALSE(reader.Transmit("00A40000023F01", reply));
  EXPECT_EQ(reader.Status(), platform::pcsc::kDeviceNotConnected);
  EXPECT_FALSE(reader.IsOpen());
}

// Shared, as the card control opens it: another program that resets the
// card makes the next exchange fail with what the connection's status says.
TEST_F(PcscReaderTest, CardResetByAnotherProgramFailsTheNextExchange) {
  Insert(kTerminal, 0);
  ReaderConfig config = HttpReaderConfig();
  config.shared = true;
  ReaderComm reader(config);
  ASSERT_TRUE(reader.Open(kTerminal)) << std::hex << reader.Status();
  std::string reply;
  ASSERT_TRUE(reader.Transmit("FF00000014", reply));

  ResetByAnotherProgram(kTerminal);

  EXPECT_FALSE(reader.Transmit("FF00000014", reply));
  EXPECT_EQ(reader.Status(), static_cast<int32_t>(0x80100068u));  // SCARD_W_RESET_CARD
  EXPECT_FALSE(reader.IsOpen());
}

// The card is reset or leaves between the connect and the status query of an
// open: the open fails with the status query's error, not with an empty ATR
// taken for a terminal in its working state.
TEST_F(PcscReaderTest, CardResetBetweenConnectAndStatusFailsTheOpenWithThatError) {
  Insert(kTerminal, 0);
  ReaderConfig config = HttpReaderConfig();
  config.shared = true;  // so that another program can reset the card meanwhile
  ReaderComm reader(config, std::make_shared<BetweenConnectAndStatus>([] { ResetByAnotherProgram(kTerminal); }));
  EXPECT_FALSE(reader.Open(kTerminal));
  EXPECT_EQ(reader.Status(), static_cast<int32_t>(0x80100068u));  // SCARD_W_RESET_CARD
  EXPECT_FALSE(reader.IsOpen());

  // The card is still there: the next open finds it working.
  ASSERT_TRUE(reader.Open(kTerminal)) << std::hex << reader.Status();
  EXPECT_TRUE(reader.InWork());
  std::string reply;
  EXPECT_TRUE(reader.Transmit("FF00000014", reply));
}

TEST_F(PcscReaderTest, CardRemovedBetweenConnectAndStatusFailsTheOpenWithThatError) {
  Insert(kTerminal, 0);
  ReaderConfig config = HttpReaderConfig();
  config.timeouts.connect = 30s;  // the removal is made and seen by pcscd inside the connect
  ReaderComm reader(config, std::make_shared<BetweenConnectAndStatus>([this] {
                      cards.back()->Stop();
                      EXPECT_TRUE(daemon.WaitForCard(kTerminal, false, 10s)) << daemon.Log();
                    }));
  EXPECT_FALSE(reader.Open(kTerminal));
  EXPECT_EQ(reader.Status(), platform::pcsc::kRemovedCard);
  EXPECT_FALSE(reader.IsOpen());
}

TEST_F(PcscReaderTest, PresenceFollowsTheReaderList) {
  bool found = false;
  EXPECT_TRUE(CheckReaderPresent(kTerminal, found));
  EXPECT_TRUE(found);  // the reader is there, card or not
  EXPECT_TRUE(CheckReaderPresent("Tarvo THK20F07AC USB CCID 07 00", found));
  EXPECT_FALSE(found);

  daemon.Stop();
  found = true;
  EXPECT_FALSE(CheckReaderPresent(kTerminal, found));
  EXPECT_FALSE(found);
}

// The listing keeps its context between calls: a service that went away and
// came back is found again, and while it is away the listing fails as one
// that makes its own context.
TEST_F(PcscReaderTest, ListingFollowsTheServiceThroughARestart) {
  std::vector<std::string> names;
  ASSERT_EQ(platform::pcsc::ListReaders(names), 0);
  EXPECT_EQ(names, daemon.Readers());
  EXPECT_TRUE(platform::pcsc::ContextAvailable());

  daemon.Stop();
  EXPECT_EQ(platform::pcsc::ListReaders(names), platform::pcsc::kNoService);
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(platform::pcsc::ContextAvailable());

  std::string error;
  ASSERT_TRUE(daemon.Start(15s, error)) << error;
  EXPECT_TRUE(platform::pcsc::ContextAvailable());
  ASSERT_EQ(platform::pcsc::ListReaders(names), 0);
  EXPECT_EQ(names, daemon.Readers());
}

// The thin program around the simulated terminal, run as a user would.
TEST_F(PcscReaderTest, TerminalProgramServesAsTheCard) {
  const std::string program = std::string(TARVO_BINARY_DIR) + "/bin/TerminalSimVpcd";
  const std::string port = std::to_string(daemon.Port(0));
  std::vector<std::string> args{program, "--port", port, "--type", "2", "--version", "129", "--id", "00000000ABCD"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ASSERT_EQ(spawned, 0);

  pollfd ready{out[0], POLLIN, 0};
  char line[64] = {};
  const bool spoke = ::poll(&ready, 1, 10000) == 1 && ::read(out[0], line, sizeof line - 1) > 0;
  ::close(out[0]);
  EXPECT_TRUE(spoke);
  EXPECT_EQ(std::string(line), "ready " + port + "\n");
  if (spoke && daemon.WaitForCard(kTerminal, true, 10s)) {
    ReaderComm reader;
    std::string reply;
    EXPECT_TRUE(reader.Open(kTerminal));
    EXPECT_TRUE(reader.Transmit("FF00000014", reply));
    EXPECT_EQ(reply.substr(16, 4), "1292");
    EXPECT_EQ(reply.substr(28, 12), "00000000ABCD");
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 500 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(10000);
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "TerminalSimVpcd did not stop on SIGTERM";
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

}  // namespace
