// A purse card kept in a file holds what it held when its terminal starts
// again: balance, counters, records and transaction proofs, and a load after
// the restart still verifies (MAC1, MAC2, TAC over the kept counters). A
// missing, damaged or foreign file gives the card as it was made, and says so.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "CityPurseCards.h"
#include "CpuPurseCardFile.h"
#include "PurseCrypto.h"
#include "TerminalSim.h"
#include "platform/settings/OperatorSettings.h"
#include "support/PeerProgram.h"
#include "support/TestAppFolder.h"

namespace {

using namespace std::chrono_literals;
using sim::Bytes;
using sim::FromHex;
using sim::ToHex;

// A card command in the pass-through frame, sent to the terminal; the
// card's answer with its status word.
using Terminal = std::function<Bytes(const Bytes&)>;

// Frames the command with its length in bytes and strips the terminal's 0A00 and 9000 from the
// reply. A reply of another form is returned with a leading question mark, so it matches no
// expected card answer.
std::string Card(const Terminal& terminal, const std::string& apdu) {
  char lc[3];
  std::snprintf(lc, sizeof lc, "%02X", static_cast<unsigned>(apdu.size() / 2));
  const std::string reply = ToHex(terminal(FromHex("BCB60000" + std::string(lc) + apdu)));
  if (reply.size() < 8 || reply.substr(0, 4) != "0A00" || reply.substr(reply.size() - 4) != "9000") return "?" + reply;
  return reply.substr(4, reply.size() - 8);
}

// What the host saw of a load of `cents` at terminal 0A1B2C3D4E5F on
// 2024-02-29 10:15:00: the card's balance and online counter before it, and
// whether MAC1 and the TAC were those of the keys.
struct LoadSeen {
  std::string balanceAndCounter;  // hex, from the card's answer
  bool mac1 = false;
  bool tac = false;
  std::string proof;  // MAC2 and TAC, hex
};

// Plays the host for one whole load: select, initialise, check MAC1, then credit with a MAC2 made
// from the card's own answer. It asserts nothing itself, so it serves both the terminal in this
// process and the one in a separate program; callers judge the result.
LoadSeen Load(const Terminal& terminal, const sim::CardKeys& keys, uint32_t cents) {
  LoadSeen seen;
  Card(terminal, "00A40000023F01");
  const Bytes answer = FromHex(Card(terminal, "805000020B01" + ToHex(sim::Be32(cents)) + "0A1B2C3D4E5F"));
  // An initialise that was refused leaves the flags false and the strings empty, so a caller's
  // checks fail without a credit being sent.
  if (answer.size() != 18) return seen;
  // Four bytes of balance and two of counter: balance 1000 and counter 5 read 000003E80005.
  seen.balanceAndCounter = ToHex(Bytes(answer.begin(), answer.begin() + 6));
  // The balance and counter bound here are those the card reports, so a true mac1 means that the
  // card computed its MAC over the same state it announced.
  const sim::LoadValues v{sim::ReadBe32(answer.data()),
                          cents,
                          static_cast<uint16_t>(answer[4] << 8 | answer[5]),
                          Bytes(answer.begin() + 8, answer.begin() + 12),
                          FromHex("0A1B2C3D4E5F"),
                          FromHex("20240229"),
                          FromHex("101500")};
  const Bytes session = sim::LoadSessionKey(keys.load, v);
  seen.mac1 = Bytes(answer.begin() + 12, answer.begin() + 16) == sim::LoadMac1(session, v);
  const std::string tac = Card(terminal, "805200000B20240229101500" + ToHex(sim::LoadMac2(session, v)));
  // The comparison includes the status word, so a refused credit leaves tac false.
  seen.tac = tac == ToHex(sim::LoadTac(keys.tac, v)) + "9000";
  // The first eight digits are the TAC without its status word. MAC2 followed by TAC is the order
  // in which the card returns the proof of a transaction.
  seen.proof = ToHex(sim::LoadMac2(session, v)) + tac.substr(0, 8);
  return seen;
}

// A purchase of `cents`, as the card's own host would make it: true when
// the card took it.
bool Purchase(const Terminal& terminal, const sim::CardKeys& keys, uint32_t cents) {
  Card(terminal, "00A40000023F01");
  const Bytes answer = FromHex(Card(terminal, "805001020B01" + ToHex(sim::Be32(cents)) + "0A1B2C3D4E5F"));
  // A purchase initialise answers 15 bytes and the status word.
  if (answer.size() != 17) return false;
  const sim::PurchaseValues v{cents,
                              static_cast<uint16_t>(answer[4] << 8 | answer[5]),
                              Bytes(answer.begin() + 11, answer.begin() + 15),
                              FromHex("0A1B2C3D4E5F"),
                              FromHex("00000102"),
                              FromHex("20240229"),
                              FromHex("101500")};
  const Bytes session = sim::PurchaseSessionKey(keys.purchase, v);
  // Success is told by length alone: four bytes of TAC, four of MAC2 and the status word are 20
  // digits, while a refusal is a bare status word of four. The MACs in the answer are not compared
  // here.
  return Card(terminal, "805401000F0000010220240229101500" + ToHex(sim::PurchaseMac1(session, v))).size() == 20;
}

// Binary mode keeps the bytes exactly as stored for comparison. A file that cannot be opened reads
// as an empty string.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PurseCardFileTest : public testing::Test {
 protected:
  // The Chongqing card of the demo, 10.00 yuan, in a terminal of its own.
  struct Held {
    std::shared_ptr<sim::CpuPurseCard> card;
    std::shared_ptr<sim::TerminalSim> terminal = std::make_shared<sim::TerminalSim>();
    Terminal send;
    bool takenBack = false;
    std::string note;
  };
  // Stands for one start of the terminal: a newly made card of balance 1000 is given whatever the
  // file holds, or stays as made. A second call in the same test is a restart on the same file.
  Held Start() {
    Held held;
    // The keys are given again at each start because they are not among the contents written to
    // the file.
    held.card = sim::MakeChongqingPurse(keys, 1000);
    // The contents are taken back before the card enters the terminal, so the first command
    // already meets the kept state. From here on, changes to the card reach the file.
    held.takenBack = sim::KeepPurseCard(*held.card, file, held.note);
    held.terminal->InsertCard(held.card);
    // The lambda holds its own shared pointer to the terminal, not a reference to held, so it
    // stays valid when held is returned to the caller.
    held.send = [terminal = held.terminal](const Bytes& command) {
      return terminal->Process(command, sim::TerminalSim::Face::Pcsc);
    };
    return held;
  }

  // Has to be declared before keys and file, whose initialisers use it; members are initialised in
  // the order of declaration.
  testing_support::TestAppFolder folder;
  sim::CardKeys keys = sim::CardKeys::FromSettings(platform::OperatorSettings::Load(folder / "operator.xml"));
  std::filesystem::path file = folder / "card.xml";
};

TEST_F(PurseCardFileTest, LoadAndPurchaseSurviveARestartAndTheNextLoadVerifies) {
  std::string proof;
  {
    // The first card and its terminal are gone at the end of this block, so the second start can
    // know of them only through the file.
    Held first = Start();
    EXPECT_FALSE(first.takenBack);
    EXPECT_EQ(first.note, "no card in " + file.string() + " yet: a new card of balance 1000");
    const LoadSeen load = Load(first.send, keys, 5000);
    EXPECT_EQ(load.balanceAndCounter, "000003E80005");
    EXPECT_TRUE(load.mac1 && load.tac);
    // Kept beyond the block to be compared with the proof the card gives after the restart.
    proof = load.proof;
    EXPECT_TRUE(Purchase(first.send, keys, 100));
  }
  Held second = Start();
  EXPECT_TRUE(second.takenBack) << second.note;
  // 1000 plus the load of 5000 less the purchase of 100 is 5900. The load moved the online counter
  // from 5 to 6 and the purchase moved the offline counter to 1.
  EXPECT_EQ(second.note,
            "card taken back from " + file.string() + ": balance 5900, online counter 6, offline counter 1");
  Card(second.send, "00A40000023F01");
  EXPECT_EQ(Card(second.send, "805C000204"), "0000170C9000");
  ASSERT_EQ(second.card->Records(0x18).size(), 2u);
  // Records run from newest to oldest: the purchase came last and is at index 0, so the load is at
  // index 1.
  EXPECT_EQ(ToHex(second.card->Records(0x18)[1]), "000500000000001388020A1B2C3D4E5F20240229101500");
  // The proof is found by type 02 and counter 0006, the value after the load, although its record
  // carries 0005.
  EXPECT_EQ(Card(second.send, "805A0002020006"), proof + "9000") << "the proof of the load before";
  EXPECT_EQ(Card(second.send, "00B0850000").substr(20, 20), "40003104000012345678") << "file 05 as made";

  const LoadSeen next = Load(second.send, keys, 2000);
  // 170C is 5900, so the initialise starts from the kept balance and counter. The load of 2000
  // then makes 7900.
  EXPECT_EQ(next.balanceAndCounter, "0000170C0006");
  EXPECT_TRUE(next.mac1) << "MAC1 over the kept balance and counter";
  EXPECT_TRUE(next.tac);
  EXPECT_EQ(second.card->Balance(), 7900u);

  // second is still alive here, so the new balance must already have been in the file after the
  // load; saving does not wait for the card to be destroyed.
  Held third = Start();
  EXPECT_EQ(third.card->Balance(), 7900u);
  EXPECT_EQ(third.card->OnlineCounter(), 7);
  EXPECT_EQ(third.card->OfflineCounter(), 1);
  EXPECT_EQ(third.card->Records(0x18).size(), 3u);
}

TEST_F(PurseCardFileTest, FileHoldsTheContentsAsWritten) {
  sim::CpuPurseCard::Contents contents;
  contents.serial = FromHex("3104000000001234");
  contents.balance = 6000;
  contents.onlineCounter = 6;
  // The largest value a 16-bit counter can hold; a file with 65536 is refused in the test of
  // damaged files.
  contents.offlineCounter = 65535;
  contents.binaries[0x05] = FromHex("0011");
  contents.records[0x18] = {FromHex("AA"), FromHex("BB")};
  contents.triesLeft[0] = 2;
  // The values go in by position, in the order of the attributes in the expected text below: type,
  // counter, amount, balance after, terminal, date, time, MAC2 and TAC.
  contents.transactions.push_back({2, 5, 5000, 6000, FromHex("0A1B2C3D4E5F"), FromHex("20240229"), FromHex("101500"),
                                   FromHex("11223344"), FromHex("55667788")});
  ASSERT_TRUE(sim::WritePurseCardFile(file, contents));
  // Compares the whole text, so a change of layout or attribute order shows up here. File numbers
  // are written in decimal, 0x18 as 24, and each record is an element of its own in the order of
  // the list.
  EXPECT_EQ(ReadFile(file),
            "<?xml version=\"1.0\"?>\n"
            "<purse-card version=\"1\" serial=\"3104000000001234\" balance=\"6000\" online=\"6\" offline=\"65535\">\n"
            "  <binary sfi=\"5\" data=\"0011\" />\n"
            "  <record sfi=\"24\" data=\"AA\" />\n"
            "  <record sfi=\"24\" data=\"BB\" />\n"
            "  <pin reference=\"0\" tries=\"2\" />\n"
            "  <transaction type=\"2\" counter=\"5\" amount=\"5000\" balanceAfter=\"6000\" terminal=\"0A1B2C3D4E5F\" "
            "date=\"20240229\" time=\"101500\" mac2=\"11223344\" tac=\"55667788\" />\n"
            "</purse-card>\n");
  sim::CpuPurseCard::Contents read;
  std::string problem;
  ASSERT_EQ(sim::ReadPurseCardFile(file, read, problem), sim::PurseCardFileRead::Loaded) << problem;
  // Reading back has to restore the contents in full, not only produce a file that parses.
  EXPECT_EQ(read, contents);
  // Only the owner may read and write the file. The mask leaves out special mode bits such as
  // set-user-ID.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(PurseCardFileTest, MissingDamagedOrForeignFileGivesTheCardAsMade) {
  // The right version and serial, so that a case built on it fails for the one thing it changes.
  // The number cases sit just past the edge: 4294967296 is 2 to the power 32, and 65536 is one
  // more than a counter can hold.
  const std::string head = "<purse-card version=\"1\" serial=\"3104000000001234\" ";
  const struct {
    const char* what;
    std::string content;
    std::string said;
  } cases[] = {
      {"empty", "", "No document element found at byte 0"},
      {"cut short", head + "balance=\"6000\"", "Error parsing start element tag at byte"},
      {"another file", "<accounts/>", "not <purse-card version=\"1\">"},
      {"a later version", "<purse-card version=\"2\"/>", "not <purse-card version=\"1\">"},
      {"no balance", head + "online=\"1\" offline=\"0\"/>", "<purse-card> balance is missing"},
      {"a negative balance", head + "balance=\"-5\" online=\"1\" offline=\"0\"/>",
       "<purse-card> balance is not a number of its range"},
      {"a balance past 32 bits", head + "balance=\"4294967296\" online=\"1\" offline=\"0\"/>",
       "<purse-card> balance is not a number of its range"},
      {"a counter past 16 bits", head + "balance=\"0\" online=\"65536\" offline=\"0\"/>",
       "<purse-card> online is not a number of its range"},
      {"a record not hex",
       head + "balance=\"0\" online=\"1\" offline=\"0\"><record sfi=\"24\" data=\"XY\"/></purse-card>",
       "<record> data is not hex"},
      {"a record of odd length",
       head + "balance=\"0\" online=\"1\" offline=\"0\"><record sfi=\"24\" data=\"ABC\"/></purse-card>",
       "<record> data is not hex"},
      {"an unknown element", head + "balance=\"0\" online=\"1\" offline=\"0\"><purse/></purse-card>",
       "unknown element <purse>"},
      {"another card's",
       "<purse-card version=\"1\" serial=\"3104000000009999\" balance=\"6000\" online=\"6\" offline=\"0\"/>",
       "the card of serial 3104000000009999, not this one"},
  };
  {
    // Runs before the loop, while there is no file yet: a missing file is not treated as damage,
    // so nothing is moved aside.
    Held missing = Start();
    EXPECT_FALSE(missing.takenBack);
    EXPECT_EQ(missing.card->Balance(), 1000u);
    EXPECT_FALSE(std::filesystem::exists(folder / "card.xml.damaged"));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before Start reads it. Truncating removes the valid card that the previous case left there.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
    Held held = Start();
    EXPECT_FALSE(held.takenBack);
    // A search from the end limited to position 0 finds the text only at the very start, so this
    // is a test for a prefix.
    EXPECT_EQ(held.note.rfind("the card in " + file.string() + " is damaged (", 0), 0u) << held.note;
    EXPECT_NE(held.note.find(c.said), std::string::npos) << held.note;
    EXPECT_NE(held.note.find("moved to " + file.string() + ".damaged, a new card of balance 1000"), std::string::npos)
        << held.note;
    // The damaged file is kept byte for byte under the new name. The cases share that name, so
    // each one also has to replace the file of the case before.
    EXPECT_EQ(ReadFile(folder / "card.xml.damaged"), c.content);
    EXPECT_EQ(held.card->Balance(), 1000u);
    EXPECT_EQ(held.card->OnlineCounter(), 5);
    // Kept from now on.
    sim::CpuPurseCard::Contents written;
    std::string problem;
    // No command has been sent yet, so the new card must have been written by Start itself.
    ASSERT_EQ(sim::ReadPurseCardFile(file, written, problem), sim::PurseCardFileRead::Loaded) << problem;
    EXPECT_EQ(written.balance, 1000u);
  }
}

// The vpcd side of the simulated terminal's program: a listening port the
// program connects to, and its messages (two-byte length, then the bytes).
class FakeVpcd {
 public:
  // The port is left at zero, so the system picks a free one and getsockname tells which. If a
  // step fails, port_ stays 0, which the test checks before it starts the program.
  FakeVpcd() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~FakeVpcd() {
    if (card_ >= 0) ::close(card_);
    if (listener_ >= 0) ::close(listener_);
  }

  uint16_t Port() const { return port_; }
  bool Accept(std::chrono::milliseconds bound) {
    if (card_ >= 0) ::close(card_);
    pollfd ready{listener_, POLLIN, 0};
    // A result other than 1 is a timeout or an error, so a program that never connects ends the
    // wait after the given bound.
    if (::poll(&ready, 1, static_cast<int>(bound.count())) != 1) return false;
    card_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // Limits each receive to 30 seconds, so a program that stops answering gives an empty reply
    // and does not hang the test.
    const timeval limit{30, 0};
    ::setsockopt(card_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return card_ >= 0;
  }
  // Sends a command, returns the reply (empty when none came).
  Bytes Exchange(const Bytes& command) {
    // The length goes high byte first: the 12 bytes of a framed select are preceded by 00 0C.
    Bytes message = {static_cast<uint8_t>(command.size() >> 8), static_cast<uint8_t>(command.size())};
    message.insert(message.end(), command.begin(), command.end());
    // With MSG_NOSIGNAL a connection closed by the program makes send fail, where otherwise
    // SIGPIPE would end the whole test process.
    if (::send(card_, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) return {};
    uint8_t header[2];
    if (!Read(header, 2)) return {};
    Bytes reply(static_cast<std::size_t>(header[0] << 8 | header[1]));
    return Read(reply.data(), reply.size()) ? reply : Bytes{};
  }

 private:
  // A stream may deliver a message in pieces, so this goes on until count bytes are there. Zero
  // from recv means the peer closed, a negative value an error or the time limit; both give up.
  bool Read(uint8_t* buffer, std::size_t count) {
    for (std::size_t got = 0; got < count;) {
      const ssize_t n = ::recv(card_, buffer + got, count - got, 0);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  int listener_ = -1;
  int card_ = -1;
  uint16_t port_ = 0;
};

// TerminalSimVpcd --card, as the demo runs it: the balance it prints when it
// stops, and the card it holds when it starts again (--purse then only the
// balance of a card the file does not hold).
TEST_F(PurseCardFileTest, TerminalProgramKeepsItsCardAcrossRuns) {
  FakeVpcd vpcd;
  ASSERT_NE(vpcd.Port(), 0);
  // One run of the program from start to stop. The ASSERT macros return from the enclosing
  // function and so need it to return void, which is why the output and error text leave through
  // references.
  const auto run = [&](const std::function<void(const Terminal&)>& use, std::string& out, std::string& err) {
    testing_support::PeerProgram program(
        {std::string(TARVO_BINARY_DIR) + "/bin/TerminalSimVpcd", "--port", std::to_string(vpcd.Port()), "--purse",
         "1000", "--settings", (folder / "operator.xml").string(), "--card", file.string()},
        folder / "terminal.err");
    ASSERT_TRUE(program.Started());
    // The program is the one that connects, so the test accepts first and then waits for its ready
    // line before sending commands.
    ASSERT_TRUE(vpcd.Accept(30s)) << program.Err();
    ASSERT_EQ(program.ReadLine(30s), "ready " + std::to_string(vpcd.Port())) << program.Err();
    use([&vpcd](const Bytes& command) { return vpcd.Exchange(command); });
    EXPECT_EQ(program.Stop(30s), 0);
    // Read after the stop, because the balance is printed only when the program ends.
    out = program.RestOfOutput();
    err = program.Err();
  };
  std::string out, err;
  run([&](const Terminal& terminal) { EXPECT_TRUE(Load(terminal, keys, 5000).tac); }, out, err);
  EXPECT_EQ(out, "card balance 6000\n");
  EXPECT_EQ(err, "TerminalSimVpcd: no card in " + file.string() + " yet: a new card of balance 1000\n");

  // The command line still says 1000, but the file now holds a card, so the run starts from 6000,
  // or 1770, with counter 6. The load of 3000 then ends at 9000.
  run(
      [&](const Terminal& terminal) {
        const LoadSeen next = Load(terminal, keys, 3000);
        EXPECT_EQ(next.balanceAndCounter, "000017700006");
        EXPECT_TRUE(next.mac1 && next.tac);
      },
      out, err);
  EXPECT_EQ(out, "card balance 9000\n");
  // The whole error output is compared, so an extra message from the program would fail the test
  // as well.
  EXPECT_EQ(err, "TerminalSimVpcd: card taken back from " + file.string() +
                     ": balance 6000, online counter 6, offline counter 0\n");
}

}  // namespace
